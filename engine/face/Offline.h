// The engine's face, part four: offline maps. Offers the offline data manager (its numbered commands and
// the city records it hands out as copies), the dataset versions and the offline request client the map
// app holds, and the package task the map control runs (CAppMapControl::GetPackageTask).
// The SDK calls them on the main thread; the data manager guards its lists with its own mutex, since the
// download rewrites them from the socket thread.
#pragma once

#include "engine/offline/COLDataManager.h"
#include "engine/offline/COLPackageTask.h"
#include "engine/offline/COLRequestClient.h"
