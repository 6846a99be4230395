// The information list's rows: infomationCell shows one item (list styles 1 and 3: a card in style 3,
// a picture-left row with a separator in style 1), infomationStyleCell up to three items (style 2: a
// left and a right slot above, a lower slot across), each filled slot covered by a button tagged with
// the item's id. Both build their views when made; the fill functions put a record into them. Also the
// items' time text. Main thread.
#pragma once

#include <functional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

/// "modifytime" or "createtime" (whole seconds) with "800" appended and read as milliseconds, shown
/// in local time as "yyyy-MM-dd HH:mm"; a value too large once extended saturates.
std::string infoTimeText(const ns::Id& seconds);

class infomationCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "infomationCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    void setSelected(bool selected, bool animated = false) override {
        ui::TableViewCell::setSelected(selected, animated);
    }

    /// Fills the row from an item record for list style 1 or 3.
    void fill(const ns::Ref<ns::Dictionary>& record, int style);

    ns::Ref<ui::ImageView> cellBgImageView, headImageView, showImageView, dateBgImageView;
    ns::Ref<ui::Label> titleLabel, timeLabel, infointro;
};

class infomationStyleCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "infomationStyleCell"; }
    void initWithFrame(const cg::Rect& frame) override;

    enum Slot { Left = 0, Right = 1, Lower = 2 };
    /// Fills a slot from an item record; its button calls `open` with the item's id.
    void fill(Slot slot, const ns::Ref<ns::Dictionary>& record, const std::function<void(ui::Control&)>& open);
    /// The buttons added by fill, one per filled slot.
    const std::vector<ns::Ref<ui::Button>>& itemButtons() const { return buttons_; }

    ns::Ref<ui::Label> titleLabel_L, infointro_L, timeLabel_L;
    ns::Ref<ui::ImageView> headImageView_L;
    ns::Ref<ui::Label> titleLabel_R, infointro_R, timeLabel_R;
    ns::Ref<ui::ImageView> headImageView_R;
    ns::Ref<ui::Label> titleLabel_S, infointro_S, timeLabel_S;
    ns::Ref<ui::ImageView> headImageView_S;
    ns::Ref<ui::ImageView> lineImageView_D, lineImageView_S, lineImageView_U;

  private:
    std::vector<ns::Ref<ui::Button>> buttons_;
};
