// The tour's stops in the launched app, after the scenes: the launch that cannot reach the tenant and its
// retry, the menu, the information tab, the merchants, messages and "more" tabs, the supply and
// purchase-request tabs and the merchant map. Main thread; registered once, before the tour.
#pragma once

namespace demo {

void registerAppTourStops();

}  // namespace demo
