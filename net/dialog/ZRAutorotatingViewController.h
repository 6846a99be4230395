// A view controller that turns with the device to every interface orientation, upside down
// included; the engine's login sheet is one, so that it can be answered however the phone is held.
#pragma once
#include "platform/ui/ViewController.h"

class ZRAutorotatingViewController : public ui::ViewController {
  public:
    std::string className() const override { return "ZRAutorotatingViewController"; }
    unsigned supportedInterfaceOrientations() override { return ui::InterfaceOrientationMaskAll; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

  protected:
    ZRAutorotatingViewController() = default;
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);
};
