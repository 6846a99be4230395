// The two controls the SDK creates and the map app holds: the map control (the controller and the press
// state) and the location control (the location logic and its mode bits). Each is made as a one-element
// engine array (VNew) and freed by the map manager's teardown. Main thread, except OnMessage, which the
// timer thread calls for the engine timers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/VTypes.h"
#include "engine/map/CAppLocation.h"
#include "engine/map/LayerKinds.h"

namespace zazengine {

class CAppLocationControl;
class CMapControl;
class COLPackageTask;
class CSearchControl;
class CVDC;

class CAppMapControl {
  public:
    CAppMapControl();
    ~CAppMapControl();
    CAppMapControl(const CAppMapControl&) = delete;
    CAppMapControl& operator=(const CAppMapControl&) = delete;

    /// Links the location and search controls the map app holds, then the controller's Init. Returns 1.
    int Init(const CVPoint& centre, const CVRect& window, int level);
    /// The map's message entry. Returns -1.
    int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    /// Deletes every layer and empties the list.
    void RemoveAllLayers();
    // The controller's operations the SDK reaches it by (each forwards to CMapControl).
    void SetLevel(int level, int animate = 0, int repaint = 1, int update = 1);
    void SetMapCenter(int x, int y, int animate = 0, int update = 1, int repaint = 1);
    void SetLevelForSpan(int x1, int y1, int x2, int y2);
    void MoveToScreenPoint(int x, int y, int animate = 0);
    /// 1 while an animated move runs (it ends with UI message 8018).
    int IsMoving() const;
    void ShowLayer(int kind, int show);
    /// The map window's rectangle in the engine window; the layers follow at the next UpdateLayers.
    int SetWindowRect(const CVRect& window);
    void UpdateLayers();
    // Steps of the animations and the data messages the message bridge hands over.
    void MoveSmoothStep();
    void FlingStep();
    void PathMoveStep(uint32_t packed, int32_t flag);
    void UpdatePoiLayer();
    void OnNetworkChange();
    /// Lets the layers reach the search results of a search control made after the map control.
    void SetSearchControl(CSearchControl* control);
    /// Lets the location layer follow a location control started after the map control.
    void SetLocationControl(CAppLocationControl* control);
    /// Updates the first layer, when there is one (the engine start's first frame).
    void UpdateFirstLayer();
    COLPackageTask& GetPackageTask();
    int Paint(CVDC* dc);
    /// A press at a window point: 0 when a feature lies under it (the feature takes the press), else the
    /// press is recorded, a fling stops and redraw is blocked; 1.
    int OnPointerDown(const CVPoint& p);
    /// The pointer moved during a press: the point a release flings from.
    void OnPointerMove(const CVPoint& p);
    /// The release: the map moves by the drag, then flings from the previous point or settles. 0 without
    /// a press.
    int OnPointerUp(const CVPoint& p);

    /// Tests and benchmarks only: the controller inside, to check or stage its internal state. Its type is
    /// complete only with engine/map/CMapControl.h, which the SDK may not include.
    CMapControl& ControllerForTests() { return *m_mapControl; }

    int m_bPressed;
    CVPoint m_pressPoint;
    CVPoint m_pressPointCopy;
    CVPoint m_lastPoint;
    uint32_t m_nPressTime;

  private:
    // Held apart so that the SDK, which sees this header through the engine's face, never sees the
    // controller: it drives the map through the entry functions above.
    std::unique_ptr<CMapControl> m_mapControl;
};

class CAppLocationControl {
  public:
    CAppLocationControl();

    /// Registers with the map control when one exists, starts the location logic, applies the mode bits
    /// (0 gives mode 1, 1 gives 5, 2 gives 3, 3 gives 2) and sets engine timer 1000 (1000 ms). Returns 1.
    int Start();
    /// Kills timer 1000 and stops the location logic. Returns 1.
    int Stop();
    /// Timer 1000 to OnTimer, other timers ignored, every other message to the logic's data entry. 0.
    int OnMessage(uint32_t msg, uint32_t wParam, int32_t lParam);
    void GetLocation(tagLocationRecord* out) { m_location.GetLocation(out); }
    void SetLocMode(int mode) { m_location.SetLocMode(mode); }
    int GetLocMode() const { return m_location.GetLocMode(); }

    CAppLocation m_location;
    int32_t m_nModeBits;  // 0..3
};

}  // namespace zazengine
