// The supply list's cells: one offer a row (SupplyStyleOneCell, 81 points high) or two offers a row
// (SupplyStyleTwoCell holding two SupplyStyleTwoButton tiles, 132.5 points high). showRecord sets
// everything a record shows, again on every reuse (texts, picture, badges and the VIP badge's
// place, the button's tag); the owner wires the phone and tile buttons once. Main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/ns/Dictionary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class SupplyStyleOneCell : public ui::TableViewCell {
  public:
    explicit SupplyStyleOneCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::optional<std::string> reuseIdentifier = kIdentifier)
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
    std::string className() const override { return "SupplyStyleOneCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    static ns::Ref<SupplyStyleOneCell> cell();

    /// The record at index of the shown list: the phone button's tag is the index.
    void showRecord(const ns::Ref<ns::Dictionary>& record, long index);

    static constexpr const char* kIdentifier = "SupplyStyleOneCellIdentifier";
    static constexpr double kRowHeight = 81;

    ns::Ref<ui::ImageView> supplyShowPicture;
    ns::Ref<ui::ImageView> vipImageView;
    ns::Ref<ui::ImageView> headLineImageView;
    ns::Ref<ui::Label> supplyTitleLabel;
    ns::Ref<ui::Label> priceLabel;
    ns::Ref<ui::Label> dateLabel;
    ns::Ref<ui::Button> phoneButton;
};

/// One tile of the two-per-row layout; the whole tile is its clickButton.
class SupplyStyleTwoButton : public ui::View {
  public:
    std::string className() const override { return "SupplyStyleTwoButton"; }
    void initWithFrame(const cg::Rect& frame) override;

    /// The record at index of the shown list: the clickButton's tag is the index.
    void showRecord(const ns::Ref<ns::Dictionary>& record, long index);
    /// Where the VIP badge stands while the headline badge shows.
    const cg::Rect& vipOwnFrame() const { return vipOwnFrame_; }

    static constexpr double kWidth = 155, kHeight = 124.5;

    ns::Ref<ui::ImageView> supplyShowPicture;
    ns::Ref<ui::ImageView> vipImageView;
    ns::Ref<ui::ImageView> headLineImageView;
    ns::Ref<ui::Label> supplyTitleLabel;
    ns::Ref<ui::Label> priceLabel;
    ns::Ref<ui::Label> dateLabel;
    ns::Ref<ui::Button> clickButton;

  private:
    cg::Rect vipOwnFrame_{};
};

class SupplyStyleTwoCell : public ui::TableViewCell {
  public:
    explicit SupplyStyleTwoCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                std::optional<std::string> reuseIdentifier = kIdentifier)
        : ui::TableViewCell(style, std::move(reuseIdentifier)) {}
    std::string className() const override { return "SupplyStyleTwoCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    static ns::Ref<SupplyStyleTwoCell> cell();

    static constexpr const char* kIdentifier = "SupplyStyleTwoCellIdentifier";
    static constexpr double kRowHeight = 132.5;

    ns::Ref<SupplyStyleTwoButton> btnOne;
    ns::Ref<SupplyStyleTwoButton> btnTwo;
};
