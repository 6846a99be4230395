// The engine's login sheet against the authenticating fake: one sheet for every request waiting on the
// same credentials, a sheet of its own for another host once the first has gone, the footer's words,
// and the login and cancel answers reaching the requests.
#include <algorithm>
#include <cmath>

#include "fakes/net/AuthEndpoint.h"
#include "net/dialog/ZRAuthenticationDialog.h"
#include "platform/cfnet/Authentication.h"
#include "platform/ns/Log.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SyntheticInput.h"
#include "platform/ui/Window.h"
#include "platform/ui/system/Application.h"
#include "platform/ui/system/Device.h"
#include "tests/net/RequestFixture.h"

namespace {

// Drives the login sheet from both sides: requests are challenged by a local authenticating server
// and queue for a sheet, then the test fills in the fields, logs in or cancels, and waits for the
// requests to end. ZRAuthenticationDialog keeps the current sheet and the waiting requests as
// class-wide state, shows one sheet at a time and brings up the next only when the last one's view
// has gone. A sheet needs a presenter registered with the engine and a visible window, so setup
// provides both. Waiting is done by spinning the run loop, which the requests and animations
// depend on.
class DialogTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        // Credentials remembered from an earlier test could answer the challenge by themselves,
        // and the sheet a test waits for would never come.
        ZRHTTPRequest::clearSessionCredentialsStores();
        endpoint.install(server);
        server.start();
        // Without this registration the engine has no one to show a sheet and fails the request
        // instead, as WithoutAPresenterTheEngineFailsTheRequest shows.
        ZRAuthenticationDialog::registerWithRequestEngine();
        window = ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The sheet and its queue go first, while the window they live in still exists. The empty
        // presenter keeps later tests from being given a sheet.
        ZRAuthenticationDialog::resetForTesting();
        ZRHTTPRequest::setAuthenticationDialogPresenter({});
        ui::Keyboard::resetForTesting();
        window.reset();
        ui::Window::resetForTesting();
    }

    // Keeps the recorder next to its request, so that it stays alive for as long as the test looks
    // at either.
    struct Started {
        ns::Ref<ZRHTTPRequest> request;
        std::shared_ptr<Recorder> recorder;
    };
    Started start(const std::string& address) {
        Started s{ZRHTTPRequest::requestWithURL(url(address)), std::make_shared<Recorder>()};
        // Off by default for a server's challenge. Without it the request would fail with an
        // authentication error and sheet() would wait in vain.
        s.request->setShouldPresentAuthenticationDialog(true);
        // Set before the start, so that no callback can be missed.
        s.request->setDelegate(s.recorder);
        s.request->startAsynchronous();
        return s;
    }
    /// Waits for a sheet to be shown and settled on screen.
    ns::Ref<ZRAuthenticationDialog> sheet() {
        // A timeout is only recorded here, because the ASSERT macros need a function returning
        // void; the sheet returned can then be null.
        EXPECT_TRUE(spinUntil([] { return ZRAuthenticationDialog::currentDialog() != nullptr; }));
        auto d = ZRAuthenticationDialog::currentDialog();
        // Waits out the opening animation with a little to spare, so that frames and focus are
        // read in their final state.
        spinFor(ZRAuthenticationDialog::kAnimationDuration + 0.05);
        return d;
    }
    std::string localhostURL(const std::string& path) const {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }

    /// The texts of the labels in a view's tree (headers and footers are labels the table makes).
    static std::vector<std::string> labelTexts(ui::View& v) {
        std::vector<std::string> out;
        // The view's own text comes before that of its subviews, so the result follows the tree
        // from the top down.
        if (auto* l = dynamic_cast<ui::Label*>(&v)) out.push_back(l->text());
        for (auto& sub : v.subviews())
            for (auto& t : labelTexts(*sub)) out.push_back(t);
        return out;
    }

    fakes::AuthEndpoint endpoint;
    ns::Ref<ui::Window> window;
};

TEST_F(DialogTest, OneSheetServesEveryRequestWaitingOnTheSameCredentials) {
    auto a = start(server.url("/basic/a"));
    auto dialog = sheet();
    ASSERT_TRUE(dialog);
    // Started only once the sheet is up, so it is certain that the first request opened it and the
    // second one joined it.
    auto b = start(server.url("/basic/b"));
    // The request a sheet was opened for is not in this list, hence 1 with two requests
    // unanswered.
    ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::waitingRequests().size() == 1; }));
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), dialog);  // no second sheet

    EXPECT_EQ(dialog->type(), ZRAuthenticationDialog::ServerAuthentication);
    EXPECT_EQ(dialog->titleText(), "127.0.0.1");
    EXPECT_EQ(dialog->headerText(), "fake realm");
    EXPECT_EQ(dialog->promptText(), "Login to this secure server.");
    EXPECT_EQ(dialog->numberOfSections(), 1);
    EXPECT_EQ(dialog->domainField(), nullptr);
    // The bar holds its items' views; Login is the done-style item on the right.
    EXPECT_EQ(dialog->cancelItem()->viewForBar()->superview(), dialog->navigationBar());
    EXPECT_EQ(dialog->loginItem()->viewForBar()->superview(), dialog->navigationBar());
    EXPECT_EQ(dialog->loginItem()->style(), ui::BarButtonItemStyle::Done);
    EXPECT_GT(dialog->loginItem()->viewForBar()->frame().origin.x,
              dialog->cancelItem()->viewForBar()->frame().origin.x);
    EXPECT_TRUE(dialog->usernameField()->isFirstResponder());
    EXPECT_EQ(dialog->view()->window(), window.get());
    EXPECT_GT(dialog->tableBottomInset(), 0);  // the keyboard's height

    // Typed through the keyboard, as a person would.
    ui::SyntheticInput::typeText("alice");
    // Typed text goes to the first responder, so the focus has to move before the password is
    // typed, or it would end up behind the user name.
    ASSERT_TRUE(dialog->passwordField()->becomeFirstResponder());
    ui::SyntheticInput::typeText("s3cret");
    dialog->loginItem()->sendAction();

    // One login answers both requests, though only the first one's challenge opened the sheet.
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() && b.recorder->endings(); }));
    EXPECT_EQ(a.recorder->finished, 1);
    EXPECT_EQ(b.recorder->finished, 1);
    EXPECT_EQ(a.request->responseStatusCode(), 200);
    EXPECT_EQ(b.request->responseStatusCode(), 200);
    EXPECT_TRUE(ZRAuthenticationDialog::waitingRequests().empty());
    ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::currentDialog() == nullptr; }));
    // Gives a second sheet, opened by mistake for the other request, time to appear before the
    // check.
    spinFor(0.1);
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), nullptr);  // nobody left to ask for
    EXPECT_EQ(dialog->view()->superview(), nullptr);
}

TEST_F(DialogTest, TheDomainRowOfAnNTLMSheetCarriesTheAccountDomain) {
    auto a = start(server.url("/ntlm"));
    auto dialog = sheet();
    // Only a scheme with account domains has this field; on the Basic sheet it is null.
    ASSERT_TRUE(dialog->domainField());
    dialog->usernameField()->setText("alice");
    dialog->passwordField()->setText("s3cret");
    dialog->domainField()->setText("CORP");
    dialog->loginWithCredentialsFromDialog();
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
    EXPECT_EQ(a.recorder->finished, 1);
    EXPECT_EQ(a.request->responseStatusCode(), 200);
    // A single entry: the server accepted one login, and it came by NTLM.
    EXPECT_EQ(endpoint.accepted(), std::vector<std::string>{"NTLM"});
}

TEST_F(DialogTest, AnotherHostWaitsAndGetsItsOwnSheetAfterTheFirstHasGone) {
    auto a = start(server.url("/basic"));
    auto first = sheet();
    auto b = start(localhostURL("/basic"));
    ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::waitingRequests().size() == 1; }));
    // The request for localhost is waiting but is not among those this sheet will answer, since
    // its host differs.
    EXPECT_EQ(first->requestsRequiringTheseCredentials(), std::vector<ns::Ref<ZRHTTPRequest>>{a.request});

    first->usernameField()->setText("alice");
    first->passwordField()->setText("s3cret");
    first->loginWithCredentialsFromDialog();
    ASSERT_TRUE(spinUntil([&] { return a.recorder->finished == 1; }));
    // The login given for the first host must not have reached the other host's request, which is
    // still waiting for its own sheet.
    EXPECT_EQ(b.recorder->endings(), 0);

    ASSERT_TRUE(spinUntil([&] {
        auto d = ZRAuthenticationDialog::currentDialog();
        // The first sheet stays current while it slides away, and after it there may be none for a
        // moment, so both states have to be waited out.
        return d && d != first;
    }));
    auto second = sheet();
    EXPECT_EQ(second->request(), b.request);
    EXPECT_EQ(second->titleText(), "localhost");
    EXPECT_EQ(first->view()->superview(), nullptr);
    // The second request is answered by a cancel, which ends it with an authentication error and
    // leaves the first one's success untouched.
    second->cancelAuthenticationFromDialog();
    ASSERT_TRUE(spinUntil([&] { return b.recorder->endings() == 1; }));
    EXPECT_EQ(b.recorder->failed, 1);
    EXPECT_EQ(errorCode(b.request), ZRAuthenticationErrorType);
}

TEST_F(DialogTest, CancelFailsEveryRequestOfTheSheet) {
    auto a = start(server.url("/digest/1"));
    auto dialog = sheet();
    auto b = start(server.url("/digest/2"));
    ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::waitingRequests().size() == 1; }));
    // Goes through the bar button, so its connection to the cancel action is checked too.
    dialog->cancelItem()->sendAction();
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() && b.recorder->endings(); }));
    // The second request never had a sheet of its own, yet the cancel ends it in the same way as
    // the first.
    for (auto* s : {&a, &b}) {
        EXPECT_EQ(s->recorder->failed, 1);
        EXPECT_EQ(errorCode(s->request), ZRAuthenticationErrorType);
    }
    // No login was sent for either request, so the server has accepted none.
    EXPECT_TRUE(endpoint.accepted().empty());
    // A second press while the sheet leaves answers nothing twice.
    dialog->cancelAuthenticationFromDialog();
    spinFor(0.1);
    EXPECT_EQ(a.recorder->endings(), 1);
}

TEST_F(DialogTest, TheSheetIsPresentedFromAHiddenControllerAndTheNextWaitsUntilItHasDisappeared) {
    auto a = start(server.url("/basic"));
    auto dialog = sheet();
    ASSERT_TRUE(dialog);
    // The sheet needs a controller to be presented from, and the dialog brings its own, with a
    // view placed in the window.
    auto* presenter = dialog->presentingController();
    EXPECT_EQ(dialog->presentingViewController(), presenter);
    EXPECT_EQ(presenter->presentedViewController(), dialog.get());
    EXPECT_EQ(dialog->appearanceState(), ui::AppearanceState::Appeared);
    EXPECT_EQ(presenter->view()->superview(), window.get());
    // With no size and no touches, the presenter's view neither covers the application's content
    // nor catches input meant for it.
    EXPECT_EQ(presenter->view()->frame().size, (cg::Size{0, 0}));
    EXPECT_FALSE(presenter->view()->isUserInteractionEnabled());
    EXPECT_EQ(dialog->supportedInterfaceOrientations(), ui::InterfaceOrientationMaskAll);
    EXPECT_TRUE(dialog->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));

    auto b = start(localhostURL("/basic"));
    ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::waitingRequests().size() == 1; }));
    dialog->cancelAuthenticationFromDialog();
    // Cancelling only starts the dismissal; the class still counts the sheet as current until the
    // view has left.
    EXPECT_TRUE(dialog->isBeingDismissed());
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), dialog);  // on screen until its view has gone
    ASSERT_TRUE(spinUntil([&] {
        auto d = ZRAuthenticationDialog::currentDialog();
        return d && d != dialog;
    }));
    // By the time another sheet is current, the first one must have finished disappearing and let
    // go of its presenter. Starting the second earlier would have two sheets on screen at once.
    EXPECT_EQ(dialog->appearanceState(), ui::AppearanceState::Disappeared);
    EXPECT_EQ(dialog->presentingViewController(), nullptr);
    auto second = sheet();
    EXPECT_EQ(second->request(), b.request);
    EXPECT_EQ(second->presentingViewController(), second->presentingController());
    second->cancelAuthenticationFromDialog();
    // Each request ends exactly once, although the two cancels came from different sheets.
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1 && b.recorder->endings() == 1; }));
}

TEST_F(DialogTest, TheFieldsAreRowsOfAGroupedTableUnderTheRealmAndAboveTheFooter) {
    struct Case {
        const char* path;
        long sections;
        const char* footer;
    };
    for (auto c : {Case{"/basic", 1, "Password will be sent in the clear."},
                   Case{"/ntlm", 2, "Password will be sent securely."}}) {
        // Each round has a request of its own, and the end of the loop waits until its sheet has
        // gone. Otherwise sheet() could return the one from the round before.
        Started a = start(server.url(c.path));
        auto dialog = sheet();
        ASSERT_TRUE(dialog) << c.path;
        auto* table = dialog->tableView();
        EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped) << c.path;
        EXPECT_EQ(table->superview(), dialog->view().get()) << c.path;
        // The table fills the sheet from the lower edge of the bar to the bottom.
        EXPECT_EQ(table->frame().origin.y, cg::rectGetMaxY(dialog->navigationBar()->frame())) << c.path;
        EXPECT_EQ(cg::rectGetMaxY(table->frame()), dialog->view()->bounds().size.height) << c.path;
        ASSERT_EQ(table->numberOfSections(), c.sections) << c.path;
        EXPECT_EQ(table->numberOfRowsInSection(0), 2) << c.path;

        struct Row {
            ui::IndexPath path;
            ui::TextField* field;
            const char* placeholder;
        };
        // Paths are section first, then row: user and password are rows 0 and 1 of section 0, and
        // the domain is alone in section 1.
        std::vector<Row> rows{{{0, 0}, dialog->usernameField(), "User"}, {{0, 1}, dialog->passwordField(), "Password"}};
        if (c.sections == 2) rows.push_back({{1, 0}, dialog->domainField(), "Domain"});
        for (auto& r : rows) {
            auto* cell = table->cellForRowAtIndexPath(r.path);
            ASSERT_TRUE(cell && r.field) << c.path << " " << r.placeholder;
            EXPECT_EQ(r.field->superview(), cell->contentView()) << r.placeholder;
            // Ten points free on each side, measured in the cell's content view, which is the
            // field's parent.
            EXPECT_EQ(r.field->frame(), cg::rectInset(cell->contentView()->bounds(), 10, 10)) << r.placeholder;
            EXPECT_EQ(r.field->placeholder(), std::optional<std::string>(r.placeholder));
            // Only the password hides its text; the user name and the domain stay readable.
            EXPECT_EQ(r.field->isSecureTextEntry(), r.field == dialog->passwordField()) << r.placeholder;
            // Account names and passwords have to arrive as typed, so the keyboard must neither
            // capitalise nor correct them.
            EXPECT_EQ(r.field->autocapitalizationType(), ui::TextAutocapitalizationType::None) << r.placeholder;
            EXPECT_EQ(r.field->autocorrectionType(), ui::TextAutocorrectionType::No) << r.placeholder;
        }

        // The realm heads the first section; only the last section has the footer.
        EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 30) << c.path;
        EXPECT_EQ(table->rectForFooterInSection(c.sections - 1).size.height, 30) << c.path;
        auto texts = labelTexts(*table);
        if (c.sections == 1) {
            EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("fake realm")), 1);
        }
        // A count of exactly one also rules out a footer repeated under the first section of the
        // NTLM sheet.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(c.footer)), 1) << c.path;

        // The keyboard that came up for the first field does not cover the last rows.
        EXPECT_EQ(table->contentInset().bottom, 216) << c.path;
        // The scroll indicator needs the same inset as the content, or its lower end would run
        // behind the keyboard.
        EXPECT_EQ(table->scrollIndicatorInsets().bottom, 216) << c.path;

        dialog->cancelAuthenticationFromDialog();
        ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
        ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::currentDialog() == nullptr; }));
    }
}

TEST_F(DialogTest, WithoutAShownWindowTheRequestFailsInsteadOfWaitingForever) {
    // The window still exists but is not shown, so there is nothing on screen to put a sheet in.
    window->setHidden(true);
    // Opens the capture; the same call further down hands back the lines logged since then.
    ns::captureLogForTesting();
    auto a = start(server.url("/basic"));
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
    EXPECT_EQ(errorCode(a.request), ZRAuthenticationErrorType);
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), nullptr);
    auto lines = ns::captureLogForTesting();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("no window") != std::string::npos; }));
}

TEST_F(DialogTest, FooterSaysWhetherThePasswordTravelsInTheClear) {
    struct Case {
        const char* path;
        const char* footer;
    };
    // Basic merely encodes the password, which anyone reading the traffic can undo, while Digest
    // sends a hash computed from it. The footer has to tell the two apart.
    for (auto c :
         {Case{"/basic", "Password will be sent in the clear."}, Case{"/digest", "Password will be sent securely."}}) {
        auto a = start(server.url(c.path));
        auto dialog = sheet();
        ASSERT_TRUE(dialog) << c.path;
        EXPECT_EQ(dialog->footerText(), c.footer) << c.path;
        dialog->cancelAuthenticationFromDialog();
        ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
        // The request ends before its sheet has left the screen. Without this wait the next round
        // would be handed the old sheet.
        ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::currentDialog() == nullptr; }));
    }
}

TEST_F(DialogTest, EmptyFieldsLogInWithEmptyStrings) {
    auto a = start(server.url("/basic"));
    auto dialog = sheet();
    // The fields were never touched, so this is the login of a user who just presses the button.
    dialog->loginWithCredentialsFromDialog();
    // The login reaches the request a little later, so this waits for a value to be present. An
    // empty string is a given user name, while no value would mean that none was given.
    ASSERT_TRUE(spinUntil([&] { return dialog->request()->username().has_value(); }));
    EXPECT_EQ(a.request->username(), std::optional<std::string>(""));
    EXPECT_EQ(a.request->password(), std::optional<std::string>(""));
    // Rejected by the server: asked again with a fresh sheet.
    ASSERT_TRUE(spinUntil([&] {
        auto d = ZRAuthenticationDialog::currentDialog();
        // The rejected sheet may still be on its way out, so only a different one counts as the
        // new question.
        return d && d != dialog;
    }));
    auto again = sheet();
    again->cancelAuthenticationFromDialog();
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
    EXPECT_EQ(a.recorder->failed, 1);
}

TEST_F(DialogTest, TurningTheInterfaceTurnsTheSheetAndLandscapeHasNoPrompt) {
    auto app = ui::Application::sharedApplication();
    auto a = start(server.url("/basic"));
    auto dialog = sheet();
    EXPECT_EQ(dialog->promptText(), "Login to this secure server.");
    struct Case {
        ui::InterfaceOrientation orientation;
        cg::Size size;
        double angle;
        const char* prompt;
    };
    // Sizes are in the sheet's own coordinates, so width and height trade places in landscape.
    // Portrait comes last and leaves the shared application upright for the tests that follow.
    for (auto c : {Case{ui::InterfaceOrientation::LandscapeLeft, {480, 320}, M_PI / 2, ""},
                   Case{ui::InterfaceOrientation::PortraitUpsideDown, {320, 480}, M_PI, "Login to this secure server."},
                   Case{ui::InterfaceOrientation::LandscapeRight, {480, 320}, -M_PI / 2, ""},
                   Case{ui::InterfaceOrientation::Portrait, {320, 480}, 0, "Login to this secure server."}}) {
        app->rotateToInterfaceOrientationForTesting(c.orientation);
        // The turn is animated, so its end is awaited before size and angle are read.
        spinFor(ZRAuthenticationDialog::kAnimationDuration + 0.05);
        EXPECT_EQ(dialog->view()->bounds().size, c.size) << int(c.orientation);
        auto t = dialog->view()->transform();
        // A rotation has a = cos and b = sin, so atan2(b, a) gives back its angle: for
        // LandscapeLeft a is 0 and b is 1, which makes a quarter turn, M_PI / 2.
        EXPECT_NEAR(std::atan2(t.b, t.a), c.angle, 1e-9) << int(c.orientation);
        EXPECT_EQ(dialog->promptText(), c.prompt) << int(c.orientation);
        // An empty prompt has to mean no label at all, not a label with empty text.
        EXPECT_EQ(dialog->navigationBar()->promptLabel() != nullptr, *c.prompt != 0) << int(c.orientation);
    }
    dialog->cancelAuthenticationFromDialog();
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
}

TEST_F(DialogTest, AWaitingRequestThatEndedBeforeItsTurnGetsNoSheet) {
    auto a = start(server.url("/basic"));
    auto dialog = sheet();
    // A request that has already failed (it was not allowed a sheet) queued behind the sheet.
    auto ended = ZRHTTPRequest::requestWithURL(url(localhostURL("/basic")));
    // Makes the request fail at the challenge, so that it has ended before it is queued.
    ended->setShouldPresentAuthenticationDialog(false);
    run(ended, std::make_shared<Recorder>());
    ASSERT_EQ(errorCode(ended), ZRAuthenticationErrorType);
    // Handed over directly, since the engine would not ask for a sheet on behalf of a request that
    // has ended.
    ZRAuthenticationDialog::presentAuthenticationDialogForRequest(ended);
    // Joining the queue does not look at the request's state. It is dropped only when its turn
    // comes, and the log line checked at the end records that.
    EXPECT_EQ(ZRAuthenticationDialog::waitingRequests().size(), 1u);
    // Starts the capture before the cancel, because the line is written when the queue moves on
    // after it.
    ns::captureLogForTesting();
    dialog->cancelAuthenticationFromDialog();
    ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::currentDialog() == nullptr; }));
    // Leaves time for a sheet that should not come.
    spinFor(0.1);
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), nullptr);
    EXPECT_TRUE(ZRAuthenticationDialog::waitingRequests().empty());
    auto lines = ns::captureLogForTesting();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("ended before its turn") != std::string::npos; }));
}

// The server's sheet is for requests that ask for it; the proxy's is allowed unless refused.
TEST_F(DialogTest, ARequestThatDidNotAskForTheSheetFailsWithoutOne) {
    auto r = ZRHTTPRequest::requestWithURL(url(server.url("/basic")));
    EXPECT_FALSE(r->shouldPresentAuthenticationDialog());
    EXPECT_TRUE(r->shouldPresentProxyAuthenticationDialog());
    auto rec = std::make_shared<Recorder>();
    r->setDelegate(rec);
    r->startAsynchronous();
    // Waits for either outcome, so a sheet shown by mistake fails the next check at once instead
    // of after a timeout.
    ASSERT_TRUE(spinUntil([&] { return rec->endings() == 1 || ZRAuthenticationDialog::currentDialog() != nullptr; }));
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), nullptr);
    EXPECT_EQ(rec->failed, 1);
    EXPECT_EQ(errorCode(r), ZRAuthenticationErrorType);
}

TEST_F(DialogTest, WithoutAPresenterTheEngineFailsTheRequest) {
    // Undoes the registration made in SetUp; the request itself still asks for a sheet.
    ZRHTTPRequest::setAuthenticationDialogPresenter({});
    auto a = start(server.url("/basic"));
    ASSERT_TRUE(spinUntil([&] { return a.recorder->endings() == 1; }));
    EXPECT_EQ(errorCode(a.request), ZRAuthenticationErrorType);
    EXPECT_EQ(ZRAuthenticationDialog::currentDialog(), nullptr);
}

}  // namespace

// A request waiting on the sheet is still its owner's to cancel: it ends at once (code 4, or silently
// once its delegate is cleared) and a later login sends nothing for it.
TEST_F(DialogTest, TheOwnerCancellingARequestThatWaitsOnTheSheetEndsIt) {
    struct {
        const char* what;
        bool clearDelegate;
        // Number of failure callbacks expected: one for a plain cancel, none once the delegate has
        // been cleared.
        int failures;
    } cases[] = {{"cancel", false, 1}, {"clear the delegate and cancel", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = start(server.url("/basic/a"));
        auto dialog = sheet();
        if (c.clearDelegate) {
            a.request->clearDelegatesAndCancel();
        } else {
            a.request->cancel();
        }
        // Waits on the request and not on the recorder, which hears nothing in the second case.
        ASSERT_TRUE(spinUntil([&] { return a.request->isCancelled(); }, 5));
        // Time for a failure callback to arrive, or for one that must not come to show itself.
        spinFor(0.1);
        EXPECT_EQ(a.recorder->failed, c.failures);
        EXPECT_EQ(a.recorder->finished, 0);
        EXPECT_EQ(errorCode(a.request), ZRRequestCancelledErrorType);
        // Counted after the cancel and before the login. The sheet is still up although its
        // request has ended, so the login button can still be pressed.
        std::size_t seen = server.requestCount();
        dialog->usernameField()->setText("user");
        dialog->passwordField()->setText("pass");
        dialog->loginItem()->sendAction();
        ASSERT_TRUE(spinUntil([] { return ZRAuthenticationDialog::currentDialog() == nullptr; }));
        spinFor(0.2);
        // If the login had reached the cancelled request, it would have gone out again with
        // credentials and raised the count.
        EXPECT_EQ(server.requestCount(), seen);
        // The late login must not bring a second ending either.
        EXPECT_EQ(a.recorder->endings(), c.failures);
    }
}
