// The drawer's sides and the masks and modes that say which gestures open or close it and what the
// centre does with touches while a drawer is open. Shared by the drawer controller and its gestures.
#pragma once

// Drawer sides.
enum : int { ZMDrawerSideNone = 0, ZMDrawerSideLeft = 1, ZMDrawerSideRight = 2 };

// Gestures that may open a drawer. Of these only the custom bit is ever carried by a touch while the
// drawer is closed.
enum : unsigned {
    ZMOpenDrawerGestureModeNone = 0,
    ZMOpenDrawerGestureModePanningNavigationBar = 1 << 1,
    ZMOpenDrawerGestureModePanningCenterView = 1 << 2,
    ZMOpenDrawerGestureModeBezelPanningCenterView = 1 << 3,
    ZMOpenDrawerGestureModeCustom = 1 << 4,
};

// Gestures that may close an open drawer.
enum : unsigned {
    ZMCloseDrawerGestureModeNone = 0,
    ZMCloseDrawerGestureModePanningNavigationBar = 1 << 1,
    ZMCloseDrawerGestureModePanningCenterView = 1 << 2,
    ZMCloseDrawerGestureModeBezelPanningCenterView = 1 << 3,
    ZMCloseDrawerGestureModeTapNavigationBar = 1 << 4,
    ZMCloseDrawerGestureModeTapCenterView = 1 << 5,
    ZMCloseDrawerGestureModePanningDrawerView = 1 << 6,
    ZMCloseDrawerGestureModeCustom = 1 << 7,
};

// What the centre does with touches while a drawer is open.
enum : int {
    ZMDrawerOpenCenterInteractionModeNone = 0,
    ZMDrawerOpenCenterInteractionModeFull = 1,
    ZMDrawerOpenCenterInteractionModeNavigationBarOnly = 2
};
