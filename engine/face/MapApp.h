// The engine's face, part one: the application object and what the SDK makes and drives through it.
// Offers the map app (GetMapApp) with its two controls, the map control's entry functions (the controller
// inside stays private), the location control, the engine's messages and timers, the plain entry functions
// (level, centre, bounds, URL translater, UTF-8 to GBK), the global manager and the engine's counted arrays
// (VNew/VDelete), and the engine window and frame bitmap the map view binds.
// Main thread, except CAppMapControl::OnMessage and the location control's timer, which the engine's timer
// thread calls; VNew/VDelete run on any thread.
#pragma once

#include "engine/base/CVGlobalMan.h"
#include "engine/base/VMem.h"
#include "engine/map/CAppControls.h"
#include "engine/map/CMapApp.h"
#include "engine/map/MapEntry.h"
#include "engine/platform/draw/CVBitmap.h"
#include "engine/platform/draw/CVWnd.h"
