// What surrounds the drawer's centre: its shadow (and the shadow path's animation through a turn of
// the device) and the status bar background view above the children. It owns those settings and the
// background view, and reaches its drawer only through Host. Main thread only.
#pragma once
#include "platform/ui/View.h"
#include "widgets/drawer/ZMDrawerCenterContainerView.h"

class ZMDrawerSurroundings {
  public:
    static constexpr double kStatusBarHeight = 20;

    /// What the surroundings need of their drawer; the drawer controller implements it.
    class Host {
      public:
        /// The drawer's own view (loaded on first use).
        virtual const ns::Ref<ui::View>& surroundingsRootView() = 0;
        virtual const ns::Ref<ui::View>& childControllerContainerView() = 0;
        virtual const ns::Ref<ZMDrawerCenterContainerView>& centerContainerView() const = 0;

      protected:
        ~Host() = default;
    };

    explicit ZMDrawerSurroundings(Host& host) : host_(host) {}
    ZMDrawerSurroundings(const ZMDrawerSurroundings&) = delete;
    ZMDrawerSurroundings& operator=(const ZMDrawerSurroundings&) = delete;

    // Shadow.
    bool showsShadow() const { return showsShadow_; }
    void setShowsShadow(bool s);
    void updateShadowForCenterView();
    /// The shadow path follows a turn of the device over `duration`, animated from the old path.
    void animateShadowForRotation(double duration);

    // Status bar.
    bool showsStatusBarBackgroundView() const { return showsStatusBarBackgroundView_; }
    /// Only on system version 7 and later; earlier the flag stays NO.
    void setShowsStatusBarBackgroundView(bool s);
    /// Black when first read unset.
    const ns::Ref<ui::Color>& statusBarViewBackgroundColor();
    void setStatusBarViewBackgroundColor(const ns::Ref<ui::Color>& c);
    /// Made on first use, above the drawer's children, hidden unless the background view is shown.
    const ns::Ref<ui::View>& dummyStatusBarView();

  private:
    Host& host_;
    bool showsShadow_ = true;
    bool showsStatusBarBackgroundView_ = false;
    ns::Ref<ui::Color> statusBarViewBackgroundColor_;
    ns::Ref<ui::View> dummyStatusBarView_;
};
