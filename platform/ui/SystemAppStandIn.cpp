/*
 * Shows a confirmation alert for an address that a system app took and acts on the button pressed.
 * make() gives the closure that filters addresses with promptFor() and calls show() on the main
 * thread; show() ties the alert to a Confirmation, which passes the address to the handover or
 * notes a failed call. openOnDesktop() can serve as the handover: it starts a program and waits
 * for its exit on another thread. Failures end in showFailure(), which queues a second alert on
 * the main loop.
 */
#include "platform/ui/SystemAppStandIn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <thread>

#include "platform/ns/Log.h"
#include "platform/ns/PercentEscapes.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/StringUtils.h"
#include "platform/ns/Thread.h"

extern char** environ;

namespace ui {

namespace {

// After the scheme's colon, less "//" (a "tel://" number) and, for mail, the query (subject, body).
std::string addressPart(const std::string& url, bool dropQuery) {
    auto colon = url.find(':');
    std::string rest = colon == std::string::npos ? url : url.substr(colon + 1);
    if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
    // Without a '?' find gives npos and the whole text stays; "mailto:x?subject=y" ends as "x".
    if (dropQuery) rest = rest.substr(0, rest.find('?'));
    return rest;
}

void showFailure(const std::string& url);

// Keeps itself until its alert is gone (the alert holds its delegate weakly).
struct Confirmation : AlertViewDelegate {
    std::string url;
    SystemAppStandIn::Handover handover;
    bool dialler = false;
    bool callFailed = false;
    std::shared_ptr<Confirmation> self;

    void alertViewClickedButtonAtIndex(AlertView& alert, long index) override {
        if (index != alert.firstOtherButtonIndex()) return;
        // A handover takes calls too; callFailed then stays false and any failure alert is left to
        // the handover.
        if (handover) {
            handover(url);
            return;
        }
        // No phone here to dial with: the confirmed call says it could not be made, as a web or mail
        // address the desktop cannot open does, once this alert has gone.
        if (!dialler) return;
        ns::log("SystemAppStandIn: no dialler for " + url);
        callFailed = true;
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long) override {
        auto keep = std::move(self);  // released once this returns
        if (callFailed) showFailure(url);
    }
};

}  // namespace

std::optional<SystemAppStandIn::Prompt> SystemAppStandIn::promptFor(const OpenedURL& opened) {
    if (!opened.handled) return std::nullopt;
    if (opened.openedBy == "dialler") {
        // The number as the address writes it ("0571-88000000", "+86 138 …").
        const std::string number = addressPart(opened.url, false);
        // A number whose escapes cannot be decoded is shown as written.
        return Prompt{"拨打电话", ns::stringByRemovingPercentEncoding(number).value_or(number), "取消", "呼叫"};
    }
    if (opened.openedBy == "browser") return Prompt{"打开网页", opened.url, "取消", "打开"};
    if (opened.openedBy == "mail") return Prompt{"发送邮件", addressPart(opened.url, true), "取消", "写邮件"};
    return std::nullopt;
}

Application::OpenedURLStandIn SystemAppStandIn::make(Handover handover) {
    return [handover](const OpenedURL& opened) {
        // Asked before changing threads, so that an address without an alert queues nothing;
        // show() asks again for the texts.
        if (!promptFor(opened)) return;
        if (ns::Thread::isMainThread()) {
            show(opened, handover);
            return;
        }
        ns::RunLoop::main()->perform([opened, handover] { show(opened, handover); });
    };
}

ns::Ref<AlertView> SystemAppStandIn::show(const OpenedURL& opened, Handover handover) {
    auto prompt = promptFor(opened);
    if (!prompt) return nullptr;
    auto confirmation = std::make_shared<Confirmation>();
    confirmation->url = opened.url;
    confirmation->handover = std::move(handover);
    confirmation->dialler = opened.openedBy == "dialler";
    // A deliberate cycle: without it the Confirmation would be freed when this function returns,
    // and the alert's weak delegate would be gone before a button is pressed. The dismiss callback
    // breaks it.
    confirmation->self = confirmation;
    auto alert =
        AlertView::alertWithTitle(prompt->title, prompt->message, confirmation, prompt->cancel, {prompt->confirm});
    alert->show();
    return alert;
}

std::optional<SystemAppStandIn::Prompt> SystemAppStandIn::failurePromptFor(const std::string& url) {
    const std::string scheme = ns::lowercaseString(url.substr(0, url.find(':')));
    if (scheme == "http" || scheme == "https") return Prompt{"无法打开网页", url, "知道了", ""};
    if (scheme == "mailto") return Prompt{"无法发送邮件", addressPart(url, true), "知道了", ""};
    if (scheme == "tel" || scheme == "telprompt") {
        const std::string number = addressPart(url, false);
        return Prompt{"无法拨打电话", ns::stringByRemovingPercentEncoding(number).value_or(number), "知道了", ""};
    }
    return std::nullopt;
}

namespace {

void showFailure(const std::string& url) {
    // Queued even when already on the main thread, so that the first alert's dismiss callback
    // returns before the second alert shows. The waiting thread in openOnDesktop() needs the hop
    // as well.
    ns::RunLoop::main()->perform([url] {
        auto prompt = SystemAppStandIn::failurePromptFor(url);
        if (prompt) AlertView::alertWithTitle(prompt->title, prompt->message, nullptr, prompt->cancel)->show();
    });
}

}  // namespace

void SystemAppStandIn::openOnDesktop(const std::string& url, const std::string& program) {
    // A writable copy, since argv takes pointers to non-const char. The address goes in as one
    // argument with no shell between.
    std::string name = program;
    char* argv[] = {name.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        ns::log("SystemAppStandIn: cannot start " + program + " for " + url);
        showFailure(url);
        return;
    }
    // Reaped off the main thread: the desktop's opener may take its time.
    std::thread([pid, url, program] {
        int status = 0;
        // A failed wait or a program ended by a signal counts as a failure, like a nonzero exit.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        ns::log(program + " could not open " + url);
        showFailure(url);
    }).detach();
}

}  // namespace ui
