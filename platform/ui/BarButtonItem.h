// A button of a navigation bar or a toolbar: a title, an image, a system item or a custom view,
// with a target and action. Bars make the view that shows the item; the item keeps that view in
// step with its title, image and enabled state. Main thread only.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/ns/Selector.h"
#include "platform/ui/View.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class BarButtonSystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
    Undo = 21,
    Redo = 22,
    PageCurl = 23,
};

class BarButtonItem : public ns::Object {
  public:
    /// Called with the item that was pressed.
    using Action = std::function<void(BarButtonItem& sender)>;
    std::string className() const override { return "UIBarButtonItem"; }

    static ns::Ref<BarButtonItem> itemWithTitle(const std::optional<std::string>& title, BarButtonItemStyle style,
                                                const ns::Id& target = nullptr, const ns::Selector& action = {},
                                                Action fn = {});
    static ns::Ref<BarButtonItem> itemWithImage(const ns::Ref<Image>& image, BarButtonItemStyle style,
                                                const ns::Id& target = nullptr, const ns::Selector& action = {},
                                                Action fn = {});
    static ns::Ref<BarButtonItem> itemWithBarButtonSystemItem(BarButtonSystemItem item, const ns::Id& target = nullptr,
                                                              const ns::Selector& action = {}, Action fn = {});
    static ns::Ref<BarButtonItem> itemWithCustomView(const ns::Ref<View>& view);

    std::optional<std::string> title() const { return title_; }
    void setTitle(const std::optional<std::string>& t);
    const ns::Ref<Image>& image() const { return image_; }
    void setImage(const ns::Ref<Image>& i);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s);
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    const ns::Ref<View>& customView() const { return customView_; }
    void setCustomView(const ns::Ref<View>& v);
    bool isEnabled() const { return enabled_; }
    /// Also enables or disables the view that shows the item.
    void setEnabled(bool e);
    /// Width of a fixed space, or of the item's button when positive.
    double width() const { return width_; }
    void setWidth(double w);
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    const ns::Ref<Color>& tintColor() const { return tint_; }
    void setTintColor(const ns::Ref<Color>& c);

    /// Not kept: once the target is gone the action no longer runs; a nil target always runs.
    void setTarget(const ns::Id& target) {
        target_ = target;
        hasTarget_ = target != nullptr;
    }
    ns::Id target() const { return target_.lock(); }
    void setAction(const ns::Selector& action, Action fn);
    const ns::Selector& action() const { return action_; }
    /// Runs the action as a press would (nothing while disabled).
    void sendAction();

    bool isSpace() const {
        return systemItem_ == BarButtonSystemItem::FlexibleSpace || systemItem_ == BarButtonSystemItem::FixedSpace;
    }
    /// The view a bar shows for the item: the custom view, else a button made on first use (nil for
    /// spaces). The bar that shows it is its superview.
    ns::Ref<View> viewForBar();
    /// The title a system item shows in place of a picture.
    static std::string systemItemTitle(BarButtonSystemItem item);

  private:
    void refreshButton();
    /// Asks the bar showing the item to lay it out again (its size may have changed).
    void relayoutBar();

    std::optional<std::string> title_;
    ns::Ref<Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    ns::Ref<View> customView_;
    ns::Ref<View> button_;
    bool enabled_ = true;
    double width_ = 0;
    long tag_ = 0;
    ns::Ref<Color> tint_;
    ns::Weak<ns::Object> target_;
    bool hasTarget_ = false;
    ns::Selector action_;
    Action fn_;
};

}  // namespace ui
