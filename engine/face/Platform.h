// The engine's face, part five: the engine's own platform, for the SDK's bridge (mapsdk/bridge) that
// starts the engine and carries its messages. Offers the message service and its rings, the HTTP client a
// data message names, the engine's files and folders, screen metrics and system facts, the hooks into the
// phone platform, the code-page tables the start loads, the millisecond tick and the location manager.
// Threads as each header says: the start and the hooks run on the main thread before any engine thread;
// the rings and the tick take any thread.
#pragma once

#include "engine/base/CVCMMap.h"
#include "engine/platform/CVFile.h"
#include "engine/platform/CVMsgMan.h"
#include "engine/platform/IphoneGPSMan.h"
#include "engine/platform/PlatformHooks.h"
#include "engine/platform/VSystemInfo.h"
#include "engine/platform/VTick.h"
#include "engine/platform/net/CHttpClient.h"
