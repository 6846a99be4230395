// The platform core in one include: objects, strings, numbers, collections, data, dates, errors.
#pragma once

#include "platform/ns/Array.h"
#include "platform/ns/Data.h"
#include "platform/ns/Date.h"
#include "platform/ns/Decimal.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/Enumerator.h"
#include "platform/ns/Error.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Null.h"
#include "platform/ns/Number.h"
#include "platform/ns/Object.h"
#include "platform/ns/Range.h"
#include "platform/ns/String.h"
#include "platform/ns/Unicode.h"
