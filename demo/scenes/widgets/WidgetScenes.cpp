/*
 * Builds three demo scenes from buttons whose blocks drive the toast centre, the shared waiting
 * overlay and a HUD made per tap. Each builder puts a titled root view in the window and hands
 * pairs of label and action to one layout helper. The overlay's follow-up steps are queued on the
 * main run loop under one common key, which lets the reset hook at the end cancel those still
 * pending. Registration pairs each builder with a tour script whose waits depend on the delays
 * coded here.
 */
#include "demo/scenes/widgets/WidgetScenes.h"

#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SceneRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "widgets/hud/ZBProgressHUD.h"
#include "widgets/hud/ZMProgressHUD.h"
#include "widgets/hud/ZMVectorImage.h"
#include "widgets/toast/ZTAlertCenter.h"

namespace {

using Action = std::function<void()>;

// The scenes turn with the device: a plain controller holds their views.
ns::Ref<ui::View> rootView(ui::Window& window, const std::string& title) {
    auto vc = ui::makeViewController<ui::ViewController>();
    window.setRootViewController(vc);
    auto& view = vc->view();
    view->setBackgroundColor(ui::Color::colorWithWhite(0.96, 1));
    const double w = view->bounds().size.width;
    auto header = ui::makeView<ui::Label>(cg::makeRect(0, 0, w, 44));
    header->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    header->setBackgroundColor(ui::Color::colorWithRed(0.16, 0.42, 0.75, 1));
    header->setText(title);
    header->setTextAlignment(ui::TextAlignment::Center);
    header->setTextColor(ui::Color::whiteColor());
    header->setFont(ui::Font::boldSystemFontOfSize(18));
    view->addSubview(header);
    return view;
}

// Buttons in two columns from y 56, 40 points high.
void addButtons(ui::View& view, const std::vector<std::pair<std::string, Action>>& buttons, double top = 56) {
    // The 30 points taken off are the left margin, the gap between the columns and the right
    // margin, 10 each: a view 320 wide gives buttons 145 wide.
    const double w = (view.bounds().size.width - 30) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto b = ui::Button::buttonWithType(ui::ButtonType::RoundedRect);
        // Integer division makes i / 2 the row and i % 2 the column, with 8 points between rows.
        // In a 320-wide view the fourth button (i = 3) lands at x 165, y 104 with the default top.
        b->setFrame(cg::makeRect(10 + double(i % 2) * (w + 10), top + double(i / 2) * 48, w, 40));
        b->setTitle(buttons[i].first, ui::ControlStateNormal);
        b->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
        // The block keeps its own copy, because the button is tapped after the caller's vector is
        // gone.
        Action action = buttons[i].second;
        b->addTarget(nullptr, ns::Selector("tapped"), ui::ControlEventTouchUpInside,
                     [action](ui::Control&, ui::Event*) { action(); });
        view.addSubview(b);
    }
}

ns::Ref<ui::Image> mark(int shape, double side) {
    return ZMVectorImage::vectorImageShapeOfType(shape, {side, side}, ui::Color::whiteColor());
}

// The scenes' next steps of the shared HUD and toasts, after a delay; they go with the HUD (see below).
const char kSceneSteps = 0;
// Common modes let a step fire while a touch or scroll is being tracked as well. The address of
// kSceneSteps, not its value, is the key the steps are cancelled by, so a step queued any other
// way would not be covered by the reset hook.
void after(double seconds, Action fn) {
    ns::RunLoop::main()->performAfterDelay(std::move(fn), seconds, {ns::kRunLoopCommonModes}, &kSceneSteps);
}

void buildToast(ui::Window& window) {
    ZTAlertCenter::defaultCenter();
    auto view = rootView(window, "提示");
    // Returns a block that owns copies of the text and picture, so longText can go out of scope
    // once the scene is built.
    auto post = [](std::string text, ns::Ref<ui::Image> image = nullptr) {
        return [text, image] { ZTAlertCenter::defaultCenter()->postAlertWithMessage(text, image); };
    };
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "这是一段很长的提示文字，超出的部分会被截断。";
    addButtons(*view, {
                          {"中文通知", post("网络连接失败，请检查网络设置")},
                          {"英文句子", post("Your message was sent to the merchant a moment ago")},
                          {"同一通知两次",
                           [] {
                               ZTAlertCenter::defaultCenter()->postAlertWithMessage("已收藏");
                               ZTAlertCenter::defaultCenter()->postAlertWithMessage("已收藏");
                           }},
                          {"带图片", post("分享成功", mark(ZMVectorImage::kCheckMark, 30))},
                          {"长文本", post(longText)},
                      });
    // Five buttons fill three rows, the last from y 152 to 192, so the field starts 8 points below
    // them; a seventh button would overlap it.
    auto field = ui::makeView<ui::TextField>(cg::makeRect(10, 200, view->bounds().size.width - 20, 32));
    field->setPlaceholder("输入关键词");
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    view->addSubview(field);
}

void showStyle(int style) {
    ZMProgressHUD::setPresentationStyle(style);
    ZMProgressHUD::setDisplayStyle(ZMProgressHUD::kBordered);
    ZMProgressHUD::showWithTitle("数据加载", "请稍后...");
    after(1.5, [style] {
        if (style % 2 == 1)
            ZMProgressHUD::dismissWithSuccess("加载完成");
        else
            ZMProgressHUD::dismissWithError("加载失败");
    });
}

// Each call shows one value and queues the next, so the calls do not nest. Started with 0.25 half
// a second after the tap, the ring reaches 0.5 at 1.0 s, 0.75 at 1.5 s and 1 at 2.0 s, and the
// success mark follows at 2.5 s. Quarters add up exactly in a double, so the last value is 1 and
// not a near miss.
void stepRing(double progress) {
    ZMProgressHUD::updateProgress(progress);
    if (progress >= 1) {
        after(0.5, [] { ZMProgressHUD::dismissWithSuccess("加载完成"); });
        return;
    }
    after(0.5, [progress] { stepRing(progress + 0.25); });
}

void buildOverlay(ui::Window& window) {
    // The drop's tilt is pinned so the tour's pictures stay the same from run to run.
    ZMProgressHUD::setRandomSource([] { return 500; });
    auto view = rootView(window, "等待");
    const char* names[] = {"掉落", "展开", "收缩", "左摆", "右摆", "气球", "淡入", "无动画"};
    std::vector<std::pair<std::string, Action>> buttons;
    // The loop index is both the label's position and the presentation style passed on, so the
    // order of the names has to follow the style numbers and the bound has to match their count.
    for (int style = 0; style < 8; ++style) buttons.push_back({names[style], [style] { showStyle(style); }});
    buttons.push_back({"可取消", [] {
                           ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kExpand);
                           ZMProgressHUD::setDisplayStyle(ZMProgressHUD::kBordered);
                           ZMProgressHUD::showWithTitle("数据加载", "点两下取消", [] {
                               ZTAlertCenter::defaultCenter()->postAlertWithMessage("已取消");
                           });
                       }});
    buttons.push_back({"进度环", [] {
                           ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kExpand);
                           ZMProgressHUD::showProgressWithStyle(ZMProgressHUD::kRadial, "数据加载", "请稍后...");
                           ZMProgressHUD::updateProgress(0);
                           after(0.5, [] { stepRing(0.25); });
                       }});
    buttons.push_back(
        {"图片动画", [] {
             ZMProgressHUD::setPresentationStyle(ZMProgressHUD::kFade);
             ZMProgressHUD::showWithTitle("数据加载", "请稍后...", ZMProgressHUD::Images{mark(0, 60), mark(1, 60)});
             after(2, [] { ZMProgressHUD::dismiss(); });
         }});
    addButtons(*view, buttons);
}

void showHUD(ui::View& view, int mode, double progress, bool dim, bool zoom) {
    auto hud = ZBProgressHUD::initWithView(view);
    view.addSubview(hud);
    hud->setMode(mode);
    hud->setLabelText(mode == ZBProgressHUD::kText ? "已保存" : "加载中");
    if (mode != ZBProgressHUD::kText) hud->setDetailsLabelText("请稍后");
    if (mode == ZBProgressHUD::kCustomView) hud->setCustomView(ui::ImageView::withImage(mark(0, 37)));
    hud->setProgress(progress);
    hud->dimBackground = dim;
    hud->animationType = zoom ? ZBProgressHUD::kZoom : ZBProgressHUD::kFade;
    // Without this each tap would leave another hidden HUD in the view.
    hud->removeFromSuperViewOnHide = true;
    hud->show(true);
    hud->hideAfterDelay(true, 2);
}

void buildRoundHUD(ui::Window& window) {
    auto view = rootView(window, "进度");
    // The blocks belong to buttons inside this view, so a counted reference in them would form a
    // cycle and keep the view alive. A plain pointer is enough because the buttons are the view's
    // own subviews.
    ui::View* v = view.get();
    addButtons(*view, {
                          {"菊花", [v] { showHUD(*v, ZBProgressHUD::kIndeterminate, 0, false, false); }},
                          {"饼图", [v] { showHUD(*v, ZBProgressHUD::kDeterminate, 0.5, false, false); }},
                          {"圆环", [v] { showHUD(*v, ZBProgressHUD::kAnnularDeterminate, 0.25, false, false); }},
                          {"自定义", [v] { showHUD(*v, ZBProgressHUD::kCustomView, 0, false, false); }},
                          {"纯文字", [v] { showHUD(*v, ZBProgressHUD::kText, 0, false, false); }},
                          {"暗背景", [v] { showHUD(*v, ZBProgressHUD::kIndeterminate, 0, true, false); }},
                          {"缩放", [v] { showHUD(*v, ZBProgressHUD::kIndeterminate, 0, false, true); }},
                      });
}

}  // namespace

void registerWidgetScenes() {
    ui::SceneRegistry::add("toast", "toasts: a notice, a sentence, a duplicate, a picture, a long text, the keyboard",
                           buildToast, "tap \"中文通知\"\nwait 0.6\nshot toast-mid-hold\nwait 3\nidle 10\n");
    // Tapping style 1 ends in the success mark at 1.5 s: the first picture is taken at 0.5 s and
    // the second at about 1.7 s, just after the change. A new delay in showStyle needs new waits
    // here.
    ui::SceneRegistry::add("progress-overlay",
                           "the waiting overlay: each presentation style, cancel, a radial ring, an image animation",
                           buildOverlay,
                           "tap \"展开\"\nwait 0.5\nshot overlay-shown\nwait 1.2\nshot overlay-success\nwait 2\n"
                           "idle 10\n");
    ui::SceneRegistry::add("round-progress-hud", "the round-progress HUD: each mode, dimmed, zoomed", buildRoundHUD,
                           "tap \"饼图\"\nwait 0.5\nshot hud-pie-half\nwait 2.5\nidle 10\n");
}

// Tests: a scene's pending steps would drive the next test's HUD.
TD_RESET_HOOK("widget scenes' steps",
              [] { ns::RunLoop::main()->cancelDelayedPerforms(ns::PerformTarget(&kSceneSteps)); });
