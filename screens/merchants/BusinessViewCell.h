// The two row layouts of the merchants tab. Both only create and place their views, once, from the
// cell's width at creation (320 for a new cell) and the sizes of their pictures (half the pixel
// size); the tab fills them. Layout two nests its views inside its background picture.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class BusinessViewCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "BusinessViewCell"; }

    ns::Ref<ui::Label> titleLable;
    ns::Ref<ui::ImageView> showImageView;
    ns::Ref<ui::Label> contentLable;
    ns::Ref<ui::ImageView> cellBgImageView;
    ns::Ref<ui::ImageView> vipImageView;
};

class BusinessViewSytleOneCell : public BusinessViewCell {
  public:
    using BusinessViewCell::BusinessViewCell;
    std::string className() const override { return "BusinessViewSytleOneCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    static ns::Ref<BusinessViewSytleOneCell> make(const std::optional<std::string>& reuseIdentifier,
                                                  double width = 320);
};

class BusinessViewSytleTwoCell : public BusinessViewCell {
  public:
    using BusinessViewCell::BusinessViewCell;
    std::string className() const override { return "BusinessViewSytleTwoCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    static ns::Ref<BusinessViewSytleTwoCell> make(const std::optional<std::string>& reuseIdentifier,
                                                  double width = 320);
};
