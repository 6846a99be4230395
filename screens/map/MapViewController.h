// The merchant's map screen as the merchant detail opens it: made, given the merchant's two
// coordinate texts and its address, and pushed. It places the merchant with the record's "y" as
// the latitude and "x" as the longitude (kept under the names the detail sets them by), at zoom 15,
// the address as the pin's subtitle. Until the map itself is drawn here the screen shows its title,
// a back button, the pin picture and the address. Main thread.
#pragma once

#include <optional>
#include <string>

#include "app/base/ZMBaseViewController.h"
#include "platform/ui/Label.h"

class MapViewController : public ZMBaseViewController {
  public:
    std::string className() const override { return "MapViewController"; }
    void viewDidLoad() override;

    // The detail hands the record's "x" as LatitudeKey and "y" as LongitudeKey.
    void setLatitudeKey(std::optional<std::string> text) { latitudeKey_ = std::move(text); }
    void setLongitudeKey(std::optional<std::string> text) { longitudeKey_ = std::move(text); }
    void setAddress(std::optional<std::string> text) { address_ = std::move(text); }
    const std::optional<std::string>& LatitudeKey() const { return latitudeKey_; }
    const std::optional<std::string>& LongitudeKey() const { return longitudeKey_; }
    const std::optional<std::string>& address() const { return address_; }

    /// Where the pin goes: latitude from LongitudeKey, longitude from LatitudeKey.
    double pinLatitude() const;
    double pinLongitude() const;
    static constexpr int kZoomLevel = 15;
    int zoomLevel() const { return kZoomLevel; }
    /// The pin's subtitle.
    std::string pinSubtitle() const { return address_.value_or(""); }

    void doBack();

  private:
    std::optional<std::string> latitudeKey_, longitudeKey_, address_;
    ns::Ref<ui::Label> addressLabel_;
};
