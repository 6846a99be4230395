// The platform core in one include: objects, strings, numbers, collections, data, dates, errors,
// formatting, coercions, JSON and random numbers.
#pragma once

#include "platform/ns/Array.h"
#include "platform/ns/Coercion.h"
#include "platform/ns/Data.h"
#include "platform/ns/Date.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Enumerator.h"
#include "platform/ns/Error.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Format.h"
#include "platform/ns/JSONSerialization.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/Object.h"
#include "platform/ns/Random.h"
#include "platform/ns/Range.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"
