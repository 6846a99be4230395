// One row of a table view: a content view holding the image view and the text and detail labels
// laid out per style, background and selected-background views, an accessory, and the selected and
// highlighted states. Cells are made with a style and a reuse identifier and handed back by the
// table view's reuse queue (prepareForReuse runs then). Main thread only.
#pragma once
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
};

class TableViewCell : public View {
  public:
    TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                  std::optional<std::string> reuseIdentifier = std::nullopt);
    std::string className() const override { return "UITableViewCell"; }
    void initWithFrame(const cg::Rect& frame) override;
    /// A cell of the style and identifier, 320 × 44 until the table places it.
    static ns::Ref<TableViewCell> cell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    TableViewCellStyle style() const { return style_; }
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }
    /// Called when the table view hands the cell out again; subclasses call the base.
    virtual void prepareForReuse();

    View* contentView() const { return contentView_.get(); }
    Label* textLabel() const { return textLabel_.get(); }
    /// Nil in the default style.
    Label* detailTextLabel() const { return detailTextLabel_.get(); }
    /// Made on first use, as the platform does.
    ImageView* imageView();

    const ns::Ref<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ns::Ref<View>& v);
    const ns::Ref<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const ns::Ref<View>& v);

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    /// A view of the caller's in place of the standard accessory.
    const ns::Ref<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(const ns::Ref<View>& v);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    /// The line along the bottom edge that the table asks for; nil shows none.
    void setSeparatorColor(const ns::Ref<Color>& c);

    void layoutSubviews() override;

  private:
    bool showsSelection() const;
    void showSelection();
    View* standardAccessory();

    TableViewCellStyle style_;
    std::optional<std::string> reuseIdentifier_;
    ns::Ref<View> contentView_;
    ns::Ref<Label> textLabel_, detailTextLabel_;
    ns::Ref<ImageView> imageView_;
    ns::Ref<View> backgroundView_, selectedBackgroundView_, defaultSelectedBackground_;
    ns::Ref<View> accessoryView_, standardAccessory_;
    ns::Ref<View> separator_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false, highlighted_ = false;
};

}  // namespace ui
