// The mail composer: a screen that takes recipients, a subject, a body and attachments, and
// records them, since no mail leaves this machine. Its Cancel and Send buttons (or a test, through
// finishWithResult) end it with a result that goes to the delegate. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ns/Data.h"
#include "platform/ns/Error.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposeViewController;

class MailComposeViewControllerDelegate {
  public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult,
                                                          const ns::Ref<ns::Error>& /*error*/) {}
};

struct MailAttachment {
    ns::Ref<ns::Data> data;
    std::string mimeType;
    std::string fileName;
};

/// What a composer was given, as a test reads it back.
struct MailDraft {
    std::vector<std::string> toRecipients;
    std::vector<std::string> ccRecipients;
    std::vector<std::string> bccRecipients;
    std::string subject;
    std::string body;
    bool isHTML = false;
    std::vector<MailAttachment> attachments;
};

class MailComposeViewController : public ViewController {
  public:
    std::string className() const override { return "MFMailComposeViewController"; }
    /// Whether a mail account is set up (true unless a test says otherwise).
    static bool canSendMail();
    static void setCanSendMailForTesting(bool can);
    /// Every draft that ended, with its result, in order (tests read them).
    static const std::vector<std::pair<MailDraft, MailComposeResult>>& finishedDraftsForTesting();
    static void resetForTesting();

    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }
    void setToRecipients(const std::vector<std::string>& r) { draft_.toRecipients = r; }
    void setCcRecipients(const std::vector<std::string>& r) { draft_.ccRecipients = r; }
    void setBccRecipients(const std::vector<std::string>& r) { draft_.bccRecipients = r; }
    void setSubject(const std::string& s);
    void setMessageBody(const std::string& body, bool isHTML);
    /// Nil data is refused with a log line.
    void addAttachmentData(const ns::Ref<ns::Data>& data, const std::string& mimeType, const std::string& fileName);
    const MailDraft& draft() const { return draft_; }

    /// Ends the composer as its user would: records the draft and tells the delegate once; later
    /// calls are ignored. The delegate usually dismisses the composer.
    void finishWithResult(MailComposeResult result, const ns::Ref<ns::Error>& error = nullptr);
    bool isFinished() const { return finished_; }

    void loadView() override;
    NavigationBar* navigationBar() const { return bar_.get(); }

  protected:
    MailComposeViewController() = default;
    template <class T, class... Args>
    friend ns::Ref<T> makeViewController(Args&&... args);

  private:
    MailDraft draft_;
    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    bool finished_ = false;
    ns::Ref<NavigationBar> bar_;
};

}  // namespace ui
