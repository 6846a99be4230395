/*
 * Stores what one navigation level shows and tells the bar holding the item, if there is one,
 * after each setter call. Setters write the field first and then call changed(), so the bar reads
 * the new value; they don't compare with the old one, so setting an equal value notifies too.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/NavigationBar.h"

namespace ui {

ns::Ref<NavigationItem> NavigationItem::itemWithTitle(const std::optional<std::string>& title) {
    auto item = std::make_shared<NavigationItem>();
    item->title_ = title;
    return item;
}

void NavigationItem::changed() {
    // bar_ is null while the item is on no bar; the change is then just stored.
    if (bar_) bar_->itemDidChange(*this);
}

std::vector<ns::Ref<BarButtonItem>> NavigationItem::withoutNil(const std::vector<ns::Ref<BarButtonItem>>& items) {
    std::vector<ns::Ref<BarButtonItem>> out;
    // Order is kept, so {nil, a, b} becomes {a, b} and leftBarButtonItem() can return a.
    for (auto& i : items)
        if (i) out.push_back(i);
    return out;
}

void NavigationItem::setTitle(const std::optional<std::string>& t) {
    title_ = t;
    changed();
}

void NavigationItem::setTitleView(const ns::Ref<View>& v) {
    titleView_ = v;
    changed();
}

void NavigationItem::setPrompt(const std::optional<std::string>& p) {
    prompt_ = p;
    changed();
}

void NavigationItem::setBackBarButtonItem(const ns::Ref<BarButtonItem>& i) {
    backItem_ = i;
    changed();
}

void NavigationItem::setHidesBackButton(bool h, bool) {
    hidesBackButton_ = h;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool s) {
    supplementBack_ = s;
    changed();
}

void NavigationItem::setLeftBarButtonItem(const ns::Ref<BarButtonItem>& i, bool animated) {
    // Replaces the whole left list, not just its first entry; nil empties it.
    setLeftBarButtonItems(i ? std::vector<ns::Ref<BarButtonItem>>{i} : std::vector<ns::Ref<BarButtonItem>>{}, animated);
}

void NavigationItem::setLeftBarButtonItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool) {
    left_ = withoutNil(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(const ns::Ref<BarButtonItem>& i, bool animated) {
    setRightBarButtonItems(i ? std::vector<ns::Ref<BarButtonItem>>{i} : std::vector<ns::Ref<BarButtonItem>>{},
                           animated);
}

// The animated flag is ignored here, so both values act alike.
void NavigationItem::setRightBarButtonItems(const std::vector<ns::Ref<BarButtonItem>>& items, bool) {
    right_ = withoutNil(items);
    changed();
}

}  // namespace ui
