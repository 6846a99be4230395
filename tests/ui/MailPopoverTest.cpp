// Recording stand-ins: the mail composer keeps what it was given and reports its end once, through
// its own buttons or the test hook; the popover shows its content next to a rectangle or a bar
// item, records where, and asks its delegate before a touch outside dismisses it.
#include "ControllerFixture.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

namespace {

using namespace ui;
using uitest::ControllerTest;
using uitest::LoggingController;

// Drives the mail composer and the popover through their calls and checks what they recorded. The
// mail case fills a draft, presents the composer and fires one of its bar buttons; the delegate
// then notes the result and dismisses the composer itself. Finished drafts are kept by the class,
// so they can be read after both rounds. In the popover case a flag in the delegate decides
// whether a touch outside closes it, and two counters tell the question from the dismissal.
struct MailDelegate : MailComposeViewControllerDelegate {
    std::vector<MailComposeResult> results;
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& c, MailComposeResult r,
                                                  const ns::Ref<ns::Error>&) override {
        results.push_back(r);
        c.dismissViewControllerAnimated(false);
    }
};

class MailTest : public ControllerTest {
  protected:
    void TearDown() override {
        // The finished drafts and the answer to whether mail can be sent belong to the class, not
        // to one composer, so without this they would reach the next test.
        MailComposeViewController::resetForTesting();
        ControllerTest::TearDown();
    }
};

TEST_F(MailTest, ComposerRecordsTheDraftAndEndsOnce) {
    struct Case {
        const char* what;
        bool viaSendButton;
        MailComposeResult result;
    };
    for (auto c : {Case{"send button", true, MailComposeResult::Sent},
                   Case{"cancel button", false, MailComposeResult::Cancelled}}) {
        SCOPED_TRACE(c.what);
        auto root = controller("root");
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto delegate = std::make_shared<MailDelegate>();
        auto mail = makeViewController<MailComposeViewController>();
        mail->setMailComposeDelegate(delegate);
        mail->setSubject("Shared Photo");
        mail->setToRecipients({"a@example.com"});
        mail->setMessageBody("<b>hi</b>", true);
        mail->addAttachmentData(ns::Data::withString("png"), "image/png", "Photo.png");
        // An attachment without data is dropped: the draft below holds one attachment, not two.
        mail->addAttachmentData(nullptr, "image/png", "Nothing.png");
        // The draft is complete before the composer is shown, and its subject then appears as the
        // title of the bar.
        root->presentViewController(mail, false);
        ASSERT_EQ(root->presentedViewController(), mail.get());
        auto* bar = mail->navigationBar();
        ASSERT_TRUE(bar && bar->topItem());
        EXPECT_EQ(bar->topItem()->title(), "Shared Photo");
        // Send sits on the right of the bar and cancel on the left.
        auto item = c.viaSendButton ? bar->topItem()->rightBarButtonItem() : bar->topItem()->leftBarButtonItem();
        auto* button = dynamic_cast<Control*>(item->viewForBar().get());
        ASSERT_NE(button, nullptr);
        // Fires the button's action without a touch. The delegate runs inside this call and
        // dismisses the composer, so the next line reaches one that has already ended; the local
        // reference keeps it alive for that.
        button->sendActionsForControlEvents(ControlEventTouchUpInside);
        mail->finishWithResult(MailComposeResult::Failed);  // already ended: ignored
        EXPECT_EQ(delegate->results, std::vector<MailComposeResult>{c.result});
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // Empties the window so that the second round starts without the first one's root.
        window->setRootViewController(nullptr);
    }
    // The drafts stand in the order they ended, sent first, and a cancelled one is recorded too.
    auto& drafts = MailComposeViewController::finishedDraftsForTesting();
    ASSERT_EQ(drafts.size(), 2u);
    const MailDraft& d = drafts[0].first;
    EXPECT_EQ(d.subject, "Shared Photo");
    EXPECT_EQ(d.toRecipients, std::vector<std::string>{"a@example.com"});
    EXPECT_EQ(d.body, "<b>hi</b>");
    EXPECT_TRUE(d.isHTML);
    ASSERT_EQ(d.attachments.size(), 1u);
    EXPECT_EQ(d.attachments[0].mimeType, "image/png");
    EXPECT_EQ(d.attachments[0].fileName, "Photo.png");
    EXPECT_EQ(d.attachments[0].data->length(), 3u);
    EXPECT_EQ(drafts[1].second, MailComposeResult::Cancelled);
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    MailComposeViewController::setCanSendMailForTesting(false);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

// Asking and dismissing are counted apart, so a refused touch shows as a question without a
// dismissal.
struct PopoverDelegate : PopoverControllerDelegate {
    bool allow = true;
    int asked = 0, dismissed = 0;
    bool popoverControllerShouldDismissPopover(PopoverController&) override {
        ++asked;
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController&) override { ++dismissed; }
};

TEST_F(ControllerTest, PopoverShowsNextToItsAnchorAndRecordsIt) {
    window->makeKeyAndVisible();
    // The holder starts at y = 100, which makes the conversion visible: y = 20 in the holder is
    // 120 in the window.
    auto holder = makeView<View>(cg::makeRect(0, 100, 320, 300));
    window->addSubview(holder);
    auto content = controller("content");
    content->setContentSizeForViewInPopover({200, 150});
    auto popover = PopoverController::withContentViewController(content);
    auto delegate = std::make_shared<PopoverDelegate>();
    popover->setDelegate(delegate);

    popover->presentPopoverFromRect(cg::makeRect(100, 20, 40, 30), holder.get(), PopoverArrowDirectionAny, true);
    // The appearance is complete when the call returns, even though it was asked to animate; the
    // clock is not moved here.
    EXPECT_EQ(take(), "content.load,content.willAppear,content.didAppear");
    ASSERT_TRUE(popover->isPopoverVisible());
    ASSERT_TRUE(popover->lastPresentation());
    EXPECT_EQ(popover->lastPresentation()->rectInWindow, cg::makeRect(100, 120, 40, 30));
    EXPECT_EQ(popover->lastPresentation()->arrowDirections, PopoverArrowDirectionAny);
    // Below the anchor, centred on it.
    EXPECT_EQ(popover->containerView()->frame(), cg::makeRect(20, 163, 200, 150));
    EXPECT_EQ(content->view()->superview(), popover->containerView());
    EXPECT_EQ(popover->containerView()->className(), "UIPopoverView");

    delegate->allow = false;
    popover->dismissByTouchOutsideForTesting();
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allow = true;
    popover->dismissByTouchOutsideForTesting();
    EXPECT_FALSE(popover->isPopoverVisible());
    // The refused touch and the accepted one both asked, but just the second dismissed.
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_EQ(take(), "content.willDisappear,content.didDisappear");

    // From a bar item on a shown bar: the anchor is the item's view.
    auto nav = NavigationController::withRootViewController(controller("top"));
    window->setRootViewController(nav);
    auto item = BarButtonItem::itemWithTitle("More", BarButtonItemStyle::Plain);
    // The item needs a place on a bar in the window before the popover can point at its view.
    nav->topViewController()->navigationItem()->setRightBarButtonItem(item);
    popover->setPopoverContentSize({100, 100});
    popover->presentPopoverFromBarButtonItem(item, PopoverArrowDirectionUp, false);
    ASSERT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->lastPresentation()->barButtonItem, item);
    cg::Rect anchor = popover->lastPresentation()->rectInWindow;
    EXPECT_EQ(anchor, item->viewForBar()->convertRectToView(item->viewForBar()->bounds(), window.get()));
    // An arrow pointing up means that the popover hangs below its anchor.
    EXPECT_GE(popover->containerView()->frame().origin.y, anchor.origin.y + anchor.size.height);
    popover->dismissPopoverAnimated(false);
    EXPECT_EQ(delegate->dismissed, 1);  // only touches outside are reported

    // Nothing to anchor to: refused.
    auto loose = makeView<View>(cg::makeRect(0, 0, 10, 10));
    // This view was added to no window, so its rectangle has no place there; the null item has no
    // view at all. Both calls return without showing and without raising.
    popover->presentPopoverFromRect(cg::makeRect(0, 0, 1, 1), loose.get(), PopoverArrowDirectionAny, false);
    popover->presentPopoverFromBarButtonItem(nullptr, PopoverArrowDirectionAny, false);
    EXPECT_FALSE(popover->isPopoverVisible());
}

}  // namespace
