// The "navigation" demo scene: a navigation controller over a table of merchants; a row opens the
// merchant's card. Registered by registerDemoScenes.
#include <memory>
#include <string>
#include <vector>

#include "demo/scenes/ui/DemoScenes.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace scenes {

namespace {

// Holds pointers to string literals, which live as long as the program, so a copied Merchant stays
// valid and costs four pointers.
struct Merchant {
    const char* name;
    const char* city;
    const char* trade;
    const char* phone;
};

// The position in this array is the row number in the list: the row count, the cell texts and the
// card a tap opens all come from it. Adding an entry here is enough to add a row, since the count
// is taken with std::size (12 entries now).
constexpr Merchant kMerchants[] = {
    {"广州恒丰布业", "广州", "布料", "020-8356 1200"},  {"义乌小商品城", "义乌", "日用百货", "0579-8541 3321"},
    {"佛山陶瓷世家", "佛山", "瓷砖", "0757-8228 6611"}, {"温州鞋都", "温州", "皮鞋", "0577-8890 2345"},
    {"苏州丝绸坊", "苏州", "丝绸", "0512-6521 0088"},   {"东莞五金厂", "东莞", "五金", "0769-2233 4455"},
    {"宁波港贸易", "宁波", "进出口", "0574-8765 4321"}, {"青岛海产行", "青岛", "海产", "0532-8288 1122"},
    {"成都茶叶庄", "成都", "茶叶", "028-8666 7788"},    {"景德镇瓷器行", "景德镇", "瓷器", "0798-822 3344"},
    {"厦门石材城", "厦门", "石材", "0592-555 6677"},    {"潮州不锈钢", "潮州", "厨具", "0768-233 8899"},
};

// A merchant's card: name, city, trade and phone.
class MerchantViewController : public ui::ViewController {
  public:
    // Copies the entry, so the card does not depend on the reference it was made from.
    explicit MerchantViewController(const Merchant& m) : merchant_(m) {}
    // Builds the card from top to bottom once the view exists. The labels are sized from the
    // view's bounds at this moment: a view 320 wide gives labels 280 wide, with 20 free on each
    // side.
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle(merchant_.name);
        auto& v = view();
        v->setBackgroundColor(ui::Color::whiteColor());
        const double w = v->bounds().size.width;
        double y = 84;
        // Adds one label at the current y and moves y down by 36. Since y is captured by
        // reference, the order of the calls below is the order on screen: 84, 120, 156 and 192.
        auto line = [&](const std::string& text, ns::Ref<ui::Font> font, ns::Ref<ui::Color> colour) {
            auto label = ui::makeView<ui::Label>(cg::makeRect(20, y, w - 40, 30));
            label->setText(text);
            label->setFont(font);
            label->setTextColor(colour);
            v->addSubview(label);
            y += 36;
        };
        line(merchant_.name, ui::Font::boldSystemFontOfSize(22), ui::Color::blackColor());
        // The prefix is made a std::string first because two plain character pointers cannot be
        // joined with +.
        line(std::string("城市：") + merchant_.city, ui::Font::systemFontOfSize(16), ui::Color::darkGrayColor());
        line(std::string("行业：") + merchant_.trade, ui::Font::systemFontOfSize(16), ui::Color::darkGrayColor());
        line(std::string("电话：") + merchant_.phone, ui::Font::systemFontOfSize(16), ui::Color::darkGrayColor());
    }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);

  private:
    Merchant merchant_;
};

// The list: one row per merchant; a tap opens its card.
class MerchantListViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    // Makes the table itself the controller's view, which the cast in viewDidLoad relies on. The
    // 320 by 480 frame is a starting size; the flexible width and height let the table follow its
    // container.
    void loadView() override {
        auto table = ui::makeView<ui::TableView>(cg::makeRect(0, 0, 320, 480));
        table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        table->setRowHeight(52);
        setView(table);
    }
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        setTitle("商家");
        // The list starts below the bar rather than scrolling under it.
        setEdgesForExtendedLayout(ui::RectEdgeNone);
        // Needs the controller to be owned by a shared pointer already, so it cannot move into the
        // constructor, where shared_from_this would not work yet.
        auto self = std::static_pointer_cast<MerchantListViewController>(shared_from_this());
        auto* table = static_cast<ui::TableView*>(view().get());
        // The shared pointer made here points at the data source part of this object but shares
        // the controller's ownership, so the weak reference ends with the controller. A strong one
        // would form a cycle, as the controller holds the table through its view.
        table->setDataSource(ns::Weak<ui::TableViewDataSource>(std::shared_ptr<ui::TableViewDataSource>(self, this)));
        table->setDelegate(ns::Weak<ui::TableViewDelegate>(std::shared_ptr<ui::TableViewDelegate>(self, this)));
    }
    long numberOfRowsInSection(ui::TableView&, long) override { return long(std::size(kMerchants)); }
    // Reuses a cell when the table has one to spare. A reused cell still shows its former row, so
    // both texts are set on each call. Row 0 reads "广州恒丰布业" with "广州 · 布料" under it.
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("merchant");
        if (!cell) cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Subtitle, "merchant");
        // Indexes without a check: p.row must stay below the count that numberOfRowsInSection
        // reports from the same array.
        const Merchant& m = kMerchants[p.row];
        cell->textLabel()->setText(m.name);
        cell->detailTextLabel()->setText(std::string(m.city) + " · " + m.trade);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        // Clears the highlight before the push, so the row is not left selected when the user
        // comes back to the list.
        table.deselectRowAtIndexPath(p, true);
        // Outside a navigation controller there is nothing to push onto, and the tap just
        // deselects the row.
        if (auto* nav = navigationController())
            nav->pushViewController(ui::makeViewController<MerchantViewController>(kMerchants[p.row]), true);
    }

  protected:
    template <class T, class... Args>
    friend ns::Ref<T> ui::makeViewController(Args&&... args);
};

}  // namespace

// Registers a builder that makes a new list and navigation controller for each window it is given,
// so windows share nothing but the constant merchant table.
void registerNavigationScene() {
    ui::SceneRegistry::add("navigation", "a navigation controller over a table of merchants; a row opens its card",
                           [](ui::Window& window) {
                               auto list = ui::makeViewController<MerchantListViewController>();
                               window.setRootViewController(ui::NavigationController::withRootViewController(list));
                           });
}

}  // namespace scenes
