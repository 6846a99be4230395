/*
 * Collects a mail draft, shows it on a plain screen and records it when it ends. The setters fill
 * draft_, loadView turns it into a bar with two buttons over one label, and both buttons lead to
 * finishWithResult. That call stores a copy of the draft in a process-wide list and then tells the
 * delegate. The label is filled once, while the view loads, so recipients and body must be in the
 * draft by then to be seen.
 */
#include "platform/ui/MailComposeViewController.h"

#include "platform/ns/Log.h"
#include "platform/ns/ResetHooks.h"
#include "platform/ui/Label.h"
#include "platform/ui/system/Screen.h"

namespace ui {

namespace {
struct Records {
    bool canSend = true;
    std::vector<std::pair<MailDraft, MailComposeResult>> finished;
};
Records& records() {
    static Records r;
    return r;
}
}  // namespace

bool MailComposeViewController::canSendMail() { return records().canSend; }
void MailComposeViewController::setCanSendMailForTesting(bool can) { records().canSend = can; }
const std::vector<std::pair<MailDraft, MailComposeResult>>& MailComposeViewController::finishedDraftsForTesting() {
    return records().finished;
}
// Assigning a fresh value also puts canSend back to true.
void MailComposeViewController::resetForTesting() { records() = Records{}; }

void MailComposeViewController::setSubject(const std::string& s) {
    draft_.subject = s;
    navigationItem()->setTitle(s.empty() ? std::optional<std::string>("New Message") : s);
}

void MailComposeViewController::setMessageBody(const std::string& body, bool isHTML) {
    draft_.body = body;
    draft_.isHTML = isHTML;
}

void MailComposeViewController::addAttachmentData(const ns::Ref<ns::Data>& data, const std::string& mimeType,
                                                  const std::string& fileName) {
    if (!data) {
        ns::log("MailComposeViewController: an attachment without data is refused");
        return;
    }
    draft_.attachments.push_back({data, mimeType, fileName});
}

void MailComposeViewController::finishWithResult(MailComposeResult result, const ns::Ref<ns::Error>& error) {
    if (finished_) return;
    // Set before the delegate runs, so a second finish from inside its callback returns at once.
    finished_ = true;
    records().finished.emplace_back(draft_, result);
    // Holds the composer alive through the callback, in which the delegate may drop the last
    // reference to it.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinishWithResult(*this, result, error);
}

void MailComposeViewController::loadView() {
    auto b = Screen::mainScreen()->bounds();
    auto v = makeView<View>(cg::makeRect(0, 0, b.size.width, b.size.height));
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(Color::whiteColor());
    setView(v);
    bar_ = makeView<NavigationBar>(cg::makeRect(0, 20, b.size.width, 44));
    bar_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    auto& item = navigationItem();
    // Keeps a title that setSubject or the owner has already given.
    if (!item->title()) item->setTitle(draft_.subject.empty() ? "New Message" : draft_.subject);
    // The composer's own navigation item keeps these handlers, so a strong capture would form a
    // reference cycle.
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(shared_from_this());
    item->setLeftBarButtonItem(BarButtonItem::itemWithBarButtonSystemItem(
        BarButtonSystemItem::Cancel, nullptr, "cancel:", [weak](BarButtonItem&) {
            if (auto c = weak.lock()) c->finishWithResult(MailComposeResult::Cancelled);
        }));
    item->setRightBarButtonItem(
        BarButtonItem::itemWithTitle("Send", BarButtonItemStyle::Done, nullptr, "send:", [weak](BarButtonItem&) {
            if (auto c = weak.lock()) c->finishWithResult(MailComposeResult::Sent);
        }));
    bar_->pushNavigationItem(item);
    v->addSubview(bar_);
    // The bar ends at 20 + 44 = 64; the label starts 10 below that and stops 10 short of the
    // bottom.
    auto body = makeView<Label>(cg::makeRect(10, 74, b.size.width - 20, b.size.height - 84));
    body->setNumberOfLines(0);
    body->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    std::string to;
    for (auto& r : draft_.toRecipients) to += (to.empty() ? "" : ", ") + r;
    // Recipients a and b give "To: a, b"; an HTML body is left out of the label, though the draft
    // keeps it.
    body->setText("To: " + to + "\n\n" + (draft_.isHTML ? std::string() : draft_.body));
    v->addSubview(body);
}

}  // namespace ui

TD_RESET_HOOK("ui::MailComposeViewController", &ui::MailComposeViewController::resetForTesting);
