// The traffic layer's request: a grid request that runs only from level 6, asks for live (kind 1) or
// history (kind 2) tiles under serials 1,000,001..2,000,000, apart from the map tiles' 1..999,999, and
// always says that tiles were asked for when it had keys. Its tiles carry an alpha plane. Main thread.
#pragma once

#include "engine/map/GridReq.h"

namespace zazengine {

class CTrafficReq : public GridReq {
  public:
    static constexpr int kFirstSerial = 1000001;
    static constexpr int kLastSerial = 2000000;
    static constexpr int kMinLevel = 6;

    CTrafficReq() { m_nSerial = kFirstSerial - 1; }

    void Update() override;
    void SendRequest(const CVArray<CVString>& keys) override;
    /// (0, 0) returns to live traffic. The controller clears the cache and lists after a change.
    void SetHistory(int day, int time) {
        m_nDay = day;
        m_nTime = time;
    }
    int GetDay() const { return m_nDay; }
    int GetTime() const { return m_nTime; }

  private:
    int32_t m_nDay = 0;
    int32_t m_nTime = 0;
};

}  // namespace zazengine
