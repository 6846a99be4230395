// The engine's face, part three: search and routes. Offers the search control (the searches the SDK asks
// for, each answered by UI message 2000, and the newest result of each type), the plain result records
// the SDK reads (places, geocodes, suggestions, bus lines, car and transit routes, route addresses and
// cities), and the conversions between UTF-16 and the engine's code pages.
// The search control and its records live on the main thread; the code-page conversions run on any thread
// once the engine start has loaded the tables.
#pragma once

#include "engine/base/VCodePage.h"
#include "engine/services/CSearchControl.h"
#include "engine/services/CityPoiRecords.h"
#include "engine/services/RouteRecords.h"
#include "engine/services/SmallResultRecords.h"
