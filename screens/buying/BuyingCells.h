// The purchase-request list's cells, one request a row: BuyingStyleOneCell (list style 1, 81 points
// high) and BuyingStyleTwoCell (every other style, 70 points high, a card with the day over year and
// month in a date box). showRecord sets everything a record shows, again on every reuse (texts,
// badges and the VIP badge's place, the phone button's tag); the owner wires the phone button once.
// Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class BuyingStyleOneCell : public ui::TableViewCell {
  public:
    explicit BuyingStyleOneCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::optional<std::string> reuseIdentifier = kIdentifier)
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
    std::string className() const override { return "BuyingStyleOneCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    static ns::Ref<BuyingStyleOneCell> cell();

    /// The record at index of the shown list: the phone button's tag is the index.
    void showRecord(const ns::Ref<ns::Dictionary>& record, long index);
    const cg::Rect& vipOwnFrame() const { return vipOwnFrame_; }

    static constexpr const char* kIdentifier = "BuyingStyleOneCellIdentifier";
    static constexpr double kRowHeight = 81;

    ns::Ref<ui::Label> buyingTitleLabel;
    ns::Ref<ui::Label> priceLabel;
    ns::Ref<ui::Label> numberLabel;
    ns::Ref<ui::Label> dateLabel;
    ns::Ref<ui::ImageView> headLineImageView;
    ns::Ref<ui::ImageView> vipImageView;
    ns::Ref<ui::Button> phoneButton;

  private:
    cg::Rect vipOwnFrame_{};
};

class BuyingStyleTwoCell : public ui::TableViewCell {
  public:
    explicit BuyingStyleTwoCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::optional<std::string> reuseIdentifier = kIdentifier)
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
    std::string className() const override { return "BuyingStyleTwoCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    static ns::Ref<BuyingStyleTwoCell> cell();

    /// The record at index of the shown list: the phone button's tag is the index.
    void showRecord(const ns::Ref<ns::Dictionary>& record, long index);
    const cg::Rect& vipOwnFrame() const { return vipOwnFrame_; }

    static constexpr const char* kIdentifier = "BuyingStyleTwoCellIdentifier";
    static constexpr double kRowHeight = 70;

    ns::Ref<ui::ImageView> cellBackgroundImageView;
    ns::Ref<ui::ImageView> datebackgroundImageView;
    ns::Ref<ui::Label> dateForDayLabel;
    ns::Ref<ui::Label> dateForYearAndMonthLabel;
    ns::Ref<ui::Label> buyingTitleLabel;
    ns::Ref<ui::Label> priceLabel;
    ns::Ref<ui::Label> numberLabel;
    ns::Ref<ui::ImageView> headlineImageView;
    ns::Ref<ui::ImageView> vipImageView;
    ns::Ref<ui::Button> phoneButton;

  private:
    cg::Rect vipOwnFrame_{};
};
