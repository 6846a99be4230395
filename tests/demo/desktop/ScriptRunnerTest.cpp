// Scripted runs against a live scene: input through the touch path, waits on the app's clock, shots,
// and failing steps reported with their line and a picture of that moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "demo/desktop/ScriptRunner.h"
#include "platform/ns/Activity.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/web/WebView.h"
#include "tests/demo/desktop/DesktopFixture.h"

namespace {

using desktop::ScriptRunner;

// Runs short scripts through ScriptRunner against a scene the fixture opens, then checks the
// result's ok, line, message and shot paths, the views, and the files left in the output folder.
// All but the rotation test use the controls scene, and several add views of their own, such as a
// key field or a touch log, to see what a step delivers. Timers and animations set up before a run
// play out while its steps move the app's clock. labelShowing finds a label by the start of its
// text, depth first, and gives null when there is none.
ui::Label* labelShowing(ui::View& root, const std::string& prefix) {
    // rfind with position 0 can match only at the very start, so this is a prefix test: "点了" finds
    // the counter whatever its number is.
    if (auto* l = dynamic_cast<ui::Label*>(&root); l && l->text().rfind(prefix, 0) == 0) return l;
    for (auto& v : root.subviews())
        if (auto* l = labelShowing(*v, prefix)) return l;
    return nullptr;
}

// Takes keys when it is the first responder; records what it was given.
struct KeyField : ui::View, ui::TextInput {
    std::string typed;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !typed.empty(); }
    void insertText(const std::string& t) override { typed += t; }
    void deleteBackward() override {
        // pop_back on an empty string is undefined, hence the test first.
        if (!typed.empty()) typed.pop_back();
    }
};

// Records where its touches were, in screen points.
struct TouchLog : ui::View {
    std::vector<std::pair<std::string, cg::Point>> seen;
    // Keeps one entry per event, taken from the set's first touch, so the entries count events and
    // not fingers. The set must not be empty.
    void note(const char* what, const ui::TouchSet& t) { seen.push_back({what, t.front()->locationInView(nullptr)}); }
    void touchesBegan(const ui::TouchSet& t, ui::Event*) override { note("began", t); }
    void touchesMoved(const ui::TouchSet& t, ui::Event*) override { note("moved", t); }
    void touchesEnded(const ui::TouchSet& t, ui::Event*) override { note("ended", t); }
};

// Adds nothing to the base; it only gives these tests their suite name. open(), options(), out and
// window come from SceneTest.
class ScriptRunnerTest : public desktoptest::SceneTest {};

TEST_F(ScriptRunnerTest, TapsByTextAndByPointReachTheButtons) {
    open("controls");
    // All five steps are one run. The wait-for lets it go on only once the counter reads 2, so a
    // lost tap fails there and not later in the picture.
    auto result = ScriptRunner(options()).runText(
        "tap \"加一\"\n"
        "tap \"加一\"\n"
        "wait-for \"点了 2 次\" 1\n"
        "tap 200 240\n"  // 换色
        "shot after\n");
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.shots.size(), 1u);
    EXPECT_EQ(result.shots[0], (out / "after.png").string());
    auto shot = ui::readPNG(result.shots[0]);
    ASSERT_TRUE(shot);
    // The picture has one pixel to a point, so the pixel read below can use screen coordinates.
    EXPECT_EQ(shot->width(), 320u);
    // The box turned orange.
    auto box = shot->pixel(60, 240);
    // Orange is strong in red and weak in blue. The bounds are loose on purpose of the check: the
    // change of colour matters, not the exact shade.
    EXPECT_GT(box[0], 200);
    EXPECT_LT(box[2], 100);
}

TEST_F(ScriptRunnerTest, AFailingStepStopsTheRunWithItsLineAndAPicture) {
    open("controls");
    struct Case {
        const char* script;
        int line;
        const char* says;
    } cases[] = {
        {"tap \"加一\"\n\ntap \"没有这个\"\nshot never\n", 3, "no view on the screen shows \"没有这个\""},
        {"wait-for \"点了 9 次\" 2\n", 1, "did not appear within 2 s"},
        {"tap 400 10\n", 1, "off the screen"},
        {"drag -5 10 10 10 0.1\n", 1, "off the screen"},
        {"# typing needs a first responder\ntype \"abc\"\n", 2, "nothing on the screen takes text"},
        {"return\n", 1, "nothing on the screen takes text"},
        {"tap 1 2\nbogus\n", 2, "unknown step"},
    };
    // The cases share one scene, so the first one's good tap leaves the counter at 1; the text
    // with 9 still cannot appear in the second.
    for (const auto& c : cases) {
        auto result = ScriptRunner(options()).runText(c.script);
        EXPECT_FALSE(result.ok) << c.script;
        EXPECT_EQ(result.line, c.line) << c.script;
        // The message must begin with the script's name and line, as in "test.script:3: ", with
        // the reason after it.
        EXPECT_EQ(result.message.rfind("test.script:" + std::to_string(c.line) + ": ", 0), 0u) << result.message;
        EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        // The shot named never comes after a failing step, so a file of that name would mean the
        // run had gone on.
        EXPECT_FALSE(std::filesystem::exists(out / "never.png"));
    }
    // A step that ran shows its moment; a script that did not parse ran nothing and has no picture.
    auto ran = ScriptRunner(options()).runText("tap \"没有这个\"\n");
    // The failure picture is named after the line of the failing step.
    EXPECT_EQ(ran.failureShot, (out / "failed-line-1.png").string());
    EXPECT_TRUE(ui::readPNG(ran.failureShot));
    auto unparsed = ScriptRunner(options()).runText("tap 1 2\nbogus\n");
    EXPECT_TRUE(unparsed.failureShot.empty());
}

TEST_F(ScriptRunnerTest, WaitsMoveTheAppsClockNotRealTime) {
    open("controls");
    // Two clocks are read: now() is the app's, which the script moves, and realNow() is the
    // machine's.
    const double start = ns::Clock::now(), realStart = ns::Clock::realNow();
    auto result = ScriptRunner(options()).runText("wait 120\nwait-for \"never shown\" 60\n");
    EXPECT_FALSE(result.ok);
    // 120 + 60 = 180: a wait-for that fails must have used up its whole limit first.
    EXPECT_NEAR(ns::Clock::now() - start, 180, 0.05);
    EXPECT_LT(ns::Clock::realNow() - realStart, 30) << "an hour of app time must not take real time";
}

TEST_F(ScriptRunnerTest, TypingAndReturnGoToTheFirstResponder) {
    open("controls");
    auto field = ui::makeView<KeyField>(cg::makeRect(10, 400, 300, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The two type steps add to each other and return arrives as a newline. The space at the end
    // of the first text must survive, or the words would join.
    auto result = ScriptRunner(options()).runText("type \"广州 \"\ntype \"布料\"\nreturn\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(field->typed, "广州 布料\n");
    field->resignFirstResponder();
}

TEST_F(ScriptRunnerTest, DragsAndPinchesPlayOutThroughTheTouchPath) {
    open("controls");
    auto pad = ui::makeView<TouchLog>(cg::makeRect(0, 380, 320, 100));
    window->addSubview(pad);
    auto result = ScriptRunner(options()).runText("drag 20 400 220 450 0.5\n");
    ASSERT_TRUE(result.ok) << result.message;
    // Stops the test here if too little came, since front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(pad->seen.size(), 3u);
    EXPECT_EQ(pad->seen.front().first, "began");
    EXPECT_EQ(pad->seen.front().second, (cg::Point{20, 400}));
    EXPECT_EQ(pad->seen.back().first, "ended");
    // The end point is compared exactly: however the moves between are spaced, the finger must
    // lift just where the script says.
    EXPECT_EQ(pad->seen.back().second, (cg::Point{220, 450}));
    // 0.5 s at 60 frames a second is about 30 events.
    EXPECT_GE(pad->seen.size(), 30u) << "a half-second drag moves at about 60 frames a second";

    auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
    double lastScale = 0;
    // The closure runs at each report of the gesture, so lastScale is left holding the final one.
    pinch->addTarget(nullptr, "pinch:", [&](ui::GestureRecognizer& g) {
        lastScale = static_cast<ui::PinchGestureRecognizer&>(g).scale();
    });
    // A pinch takes two fingers, so the pad has to accept more than one touch at a time.
    pad->setMultipleTouchEnabled(true);
    pad->addGestureRecognizer(pinch);
    // 160 430 is the middle of the pad, which spans 0 to 320 across and 380 to 480 down; 2 is the
    // scale to reach and 0.4 the seconds.
    result = ScriptRunner(options()).runText("pinch 160 430 2 0.4\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_NEAR(lastScale, 2, 0.05);
}

// A turn of the device reaches the interface and plays out before the next step.
TEST_F(ScriptRunnerTest, RotateTurnsTheInterface) {
    open("navigation");
    auto app = ui::Application::sharedApplication();
    auto result = ScriptRunner(options()).runText("rotate landscape-left\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(app->statusBarOrientation(), ui::InterfaceOrientation::LandscapeLeft);
    // A landscape interface has the portrait screen's 320 by 480 the other way round.
    EXPECT_EQ(window->interfaceSize(), (cg::Size{480, 320}));
    // The step may not return while the turn is still animating, or the next step would meet a
    // moving screen.
    EXPECT_FALSE(ui::Animator::isRunning());
    result = ScriptRunner(options()).runText("rotate portrait\n");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(app->statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    // The application is shared by the whole process and does not belong to this test, so its
    // state is reset here.
    ui::Application::resetForTesting();
}

TEST_F(ScriptRunnerTest, IdleWaitsForAnimationsAndPendingWork) {
    open("controls");
    ui::Renderer::renderScreen({320, 480}, 1);  // drawn once, so that changes may animate
    // The index rests on the order in which the scene adds its views; a view put in before the box
    // would shift it.
    auto* box = window->subviews()[3].get();    // the coloured box
    ui::ViewAnimation::animate(1.0, [&] { box->setAlpha(0.2); });
    ASSERT_TRUE(ui::Animator::isRunning());

    // 0.25 s runs out while the 1 s animation is still playing, so the step must fail and say what
    // kept it busy.
    auto tooShort = ScriptRunner(options()).runText("idle 0.25\n");
    EXPECT_FALSE(tooShort.ok);
    EXPECT_NE(tooShort.message.find("animations running"), std::string::npos) << tooShort.message;
    // Under a second of the animation is left, well within the 5 s allowed; idle ends when the
    // screen is quiet, or fails at its limit.
    auto result = ScriptRunner(options()).runText("idle 5\n");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(ui::Animator::isRunning());

    // Pending work (requests, picture loads) holding the process's activity count holds idle up too, from any
    // thread; once it ends (here on a worker, while the run waits) idle goes on.
    auto work = ns::Activity::begin("a worker's download");
    auto held = ScriptRunner(options()).runText("idle 0.1\n");
    EXPECT_FALSE(held.ok);
    EXPECT_NE(held.message.find("a worker's download"), std::string::npos) << held.message;
    // The worker sleeps in real time while idle counts the app's clock, so the run must let real
    // time pass and not spend its 5 s at once.
    std::thread ender([&work] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        work.reset();
    });
    auto released = ScriptRunner(options()).runText("idle 5\n");
    // The thread refers to the local `work`, so it must be over before that goes out of scope;
    // destroying a std::thread still joinable would also end the process.
    ender.join();
    EXPECT_TRUE(released.ok) << released.message;
}

// Work handed on to the main loop's later turns is pending too: here a chain of performs, deeper than one settling
// of the screen runs, whose last link starts an animation; idle ends only once that animation has played.
TEST_F(ScriptRunnerTest, IdleWaitsForWorkHandedToTheMainLoop) {
    open("controls");
    ui::Renderer::renderScreen({320, 480}, 1);
    auto* box = window->subviews()[3].get();
    // The function calls itself through a reference to this local, and the queued closures hold
    // the same reference, so the chain has to run out before the test returns.
    std::function<void(int)> handOn = [&](int left) {
        if (left == 0) {
            ui::ViewAnimation::animate(0.5, [box] { box->setAlpha(0.2); });
            return;
        }
        // `left` is captured by value because the closure runs on a later turn, after this call
        // has returned.
        ns::RunLoop::main()->perform([&handOn, left] { handOn(left - 1); });
    };
    // Each turn runs one link and queues the next: 12, 11 and so on to 0, so twelve performs pass
    // before the animation starts.
    handOn(12);
    // With 0 seconds to spend, the run has no time to wait the chain out and must name the queued
    // performs as the reason.
    auto queued = ScriptRunner(options()).runText("idle 0\n");
    EXPECT_FALSE(queued.ok);
    EXPECT_NE(queued.message.find("performs queued"), std::string::npos) << queued.message;
    auto result = ScriptRunner(options()).runText("idle 5\n");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(ns::RunLoop::main()->hasQueuedPerforms());
    // The alpha shows that the last link ran; the check after it, that the animation it started is
    // over.
    EXPECT_FLOAT_EQ(box->alpha(), 0.2f);
    EXPECT_FALSE(ui::Animator::isRunning());
}

// The tenant, network, push and relay steps go to what the program binds; unbound or refusing, they fail the run.
TEST_F(ScriptRunnerTest, TenantNetworkPushAndRelayStepsRunTheirHooks) {
    open("controls");
    std::vector<std::string> heard;
    // The options are kept in a local so that the same set can be run first without hooks and then
    // with them.
    auto o = options();
    auto unbound = ScriptRunner(o).runText("tenant {}\n");
    EXPECT_FALSE(unbound.ok);
    EXPECT_NE(unbound.message.find("test.script:1: this run has no demo tenant"), std::string::npos) << unbound.message;
    auto noRelay = ScriptRunner(o).runText("relay {}\n");
    EXPECT_NE(noRelay.message.find("test.script:1: this run has no demo map relay"), std::string::npos)
        << noRelay.message;
    // A hook answers with an error text, and an empty one means success. The comma expression
    // records the argument, then returns the empty string.
    o.tenant = [&](const std::string& a) { return heard.push_back("tenant " + a), std::string(); };
    o.network = [&](const std::string& a) { return heard.push_back("network " + a), std::string(); };
    o.relay = [&](const std::string& a) { return heard.push_back("relay " + a), std::string(); };
    // This hook records nothing, which is why `heard` has three entries after four steps. It
    // refuses "[]" so that a later run can show a refusal.
    o.push = [&](const std::string& a) { return a == "[]" ? std::string("not an object") : std::string(); };
    auto result = ScriptRunner(o).runText(
        "tenant {\"init\": \"normal\"}\nnetwork offline\npush {}\nrelay {\"con\": \"stall\"}\n");
    EXPECT_TRUE(result.ok) << result.message;
    // The hooks get the rest of the line just as written, with the JSON's spaces and quotes
    // untouched.
    EXPECT_EQ(heard, (std::vector<std::string>{"tenant {\"init\": \"normal\"}", "network offline",
                                               "relay {\"con\": \"stall\"}"}));
    auto refused = ScriptRunner(o).runText("push {}\npush []\n");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.line, 2);
    EXPECT_NE(refused.message.find("not an object"), std::string::npos) << refused.message;
}

TEST_F(ScriptRunnerTest, TextCoveredByAnotherViewCannotBeTapped) {
    open("controls");
    // Covers the band from y 120 to 180 over the full width, where the button lies.
    auto cover = ui::makeView<ui::View>(cg::makeRect(0, 120, 320, 60));
    cover->setBackgroundColor(ui::Color::blackColor());
    window->addSubview(cover);
    auto result = ScriptRunner(options()).runText("tap \"加一\"\n");
    EXPECT_FALSE(result.ok);
    // Guards the dereference on the next line, since labelShowing may give null.
    ASSERT_TRUE(labelShowing(*window, "点了"));
    // A count still at 0 shows that the tap did not go through the cover to the button.
    EXPECT_EQ(labelShowing(*window, "点了")->text(), "点了 0 次");
    // A cover on its way out (a waiting overlay's last second): the tap waits for it, then lands.
    ns::Timer::scheduledTimerWithTimeInterval(1, false, [cover](ns::Timer&) { cover->removeFromSuperview(); });
    // The script has no wait of its own: the tap step itself must keep trying for the second of
    // app time until the timer takes the cover away.
    auto waited = ScriptRunner(options()).runText("tap \"加一\"\n");
    EXPECT_TRUE(waited.ok) << waited.message;
    EXPECT_EQ(labelShowing(*window, "点了")->text(), "点了 1 次");
    // Hidden text is not on the screen at all.
    cover->removeFromSuperview();
    labelShowing(*window, "点了")->setHidden(true);
    EXPECT_FALSE(ScriptRunner(options()).runText("wait-for \"点了 0 次\" 0.1\n").ok);
}

// Reads the file as bytes, so a carriage return would stay in its line and break an exact match. A
// file that cannot be opened gives no lines.
std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// `texts` writes every text the screen showed over its time, once each in the order it first showed: a
// text that came and went within the time is in it, a hidden one is not, and a web view's page says
// what its body and links say.
TEST_F(ScriptRunnerTest, TextsWritesEveryTextShownOverItsTime) {
    open("controls");
    auto flash = ui::makeView<ui::Label>(cg::makeRect(0, 400, 320, 30));
    flash->setText("一闪");
    flash->setHidden(true);
    window->addSubview(flash);
    auto hidden = ui::makeView<ui::Label>(cg::makeRect(0, 430, 320, 30));
    hidden->setText("从未显示");
    hidden->setHidden(true);
    window->addSubview(hidden);
    // Both timers go by the app's clock, which the 2 s texts step moves. The label shows from
    // about 0.5 to 1.0 s and is hidden again before the second texts step.
    ns::Timer::scheduledTimerWithTimeInterval(0.5, false, [flash](ns::Timer&) { flash->setHidden(false); });
    ns::Timer::scheduledTimerWithTimeInterval(1.0, false, [flash](ns::Timer&) { flash->setHidden(true); });
    auto result = ScriptRunner(options()).runText("tap \"加一\"\ntexts seen 2\ntexts after 0\n");
    ASSERT_TRUE(result.ok) << result.message;
    auto seen = linesOf(out / "seen.txt");
    // Counts whole lines that equal the text, so a longer line containing it does not count.
    auto count = [&](const std::string& text) { return std::count(seen.begin(), seen.end(), text); };
    EXPECT_EQ(count("点了 1 次"), 1);
    EXPECT_EQ(count("加一"), 1);
    EXPECT_EQ(count("一闪"), 1);
    EXPECT_EQ(count("从未显示"), 0);
    // With n lines the last index is n - 1. A missing text makes find give the end, n, so that
    // fails here as well.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "一闪") - seen.begin(), std::ptrdiff_t(seen.size()) - 1)
        << "the text that showed last is written last";
    auto after = linesOf(out / "after.txt");
    // A texts step of 0 seconds writes what shows at that moment and nothing from the step before
    // it.
    EXPECT_EQ(std::count(after.begin(), after.end(), "一闪"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "点了 1 次"), 1);

    auto web = ui::makeView<ui::WebView>(cg::makeRect(0, 300, 320, 100));
    window->addSubview(web);
    web->loadHTMLString("<html><body><p> 关于我们 </p><a href=\"http://a.invalid/\">联系</a></body></html>", nullptr);
    // idle lets the page finish loading first; a texts step of 0 seconds would not wait for it.
    auto page = ScriptRunner(options()).runText("idle 5\ntexts page 0\n");
    ASSERT_TRUE(page.ok) << page.message;
    auto lines = linesOf(out / "page.txt");
    // Only the start of the line is tested, as the body's line may go on with more text. The link
    // must also have a line of its own.
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("关于我们", 0) == 0; }));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "联系"), 1);
}

TEST_F(ScriptRunnerTest, AnOutFolderThatCannotBeMadeFailsTheRun) {
    open("controls");
    // Puts a plain file where the output path needs a folder, so no folder can be made beneath it.
    // The temporary stream closes at the end of the statement.
    std::ofstream(out / "file") << "x";
    auto o = options();
    o.outDir = (out / "file" / "sub").string();
    auto result = ScriptRunner(o).runText("shot a\n");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("cannot make the folder"), std::string::npos) << result.message;
}

}  // namespace
