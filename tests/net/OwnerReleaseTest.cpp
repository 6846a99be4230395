// Owners (a delegate, a progress indicator, a queue, a block's capture) that the main thread lets go
// of while their request's answer streams in. The network thread may hold one for a moment (a question
// it asks, the request it is working on); wherever the last reference goes, the owner is destroyed on
// the main thread, as a screen and its model must be.
#include <condition_variable>
#include <mutex>

#include "tests/support/Latch.h"
#include "tests/net/RequestFixture.h"

using namespace std::chrono_literals;

namespace {

using testsupport::Latch;

/// Records the thread it is destroyed on. The first question the network thread asks it waits until
/// the test has let go of it: the network thread then holds it while the main thread lets go.
struct Owner : ZRHTTPRequestDelegate, ZRProgressDelegate {
    std::shared_ptr<Latch> asked = std::make_shared<Latch>(), released = std::make_shared<Latch>();
    std::shared_ptr<std::atomic<int>> destroyedOn = std::make_shared<std::atomic<int>>(0);  // 1 main, 2 other
    ~Owner() override { *destroyedOn = ns::Thread::isMainThread() ? 1 : 2; }
    void holdOffMain() const {
        if (ns::Thread::isMainThread()) return;
        asked->release();
        released->wait(5000ms);
    }
    bool respondsToSelector(const ns::Selector& s) const override {
        holdOffMain();
        return ZRHTTPRequestDelegate::respondsToSelector(s);
    }
    bool respondsToProgressSelector(const ns::Selector&) const override {
        holdOffMain();
        return true;
    }
};

enum class Role { Delegate, ProgressIndicator, Queue, BlockCapture };
enum class Ending { SlowBody, Cancel, EndOfAnswer, Failure };

/// Headers and the first part of a 6000-byte body, then, once the test says so, the ending's rest.
struct Script {
    Ending ending;
    Latch go;
    void operator()(fakes::RawConnection& c) {
        c.readRequestHead();
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 6000\r\nConnection: close\r\n\r\n" + std::string(1000, 'a')))
            return;
        // Waits in short steps, so that a stopping server is not held up.
        for (int i = 0; i < 1000 && !go.wait(0ms); ++i) {
            if (!c.pause(10ms)) return;
        }
        switch (ending) {
            case Ending::SlowBody:
                for (int i = 0; i < 10; ++i) {
                    if (!c.send(std::string(500, 'b')) || !c.pause(20ms)) return;
                }
                return;
            case Ending::EndOfAnswer:
                c.send(std::string(5000, 'b'));
                return;
            case Ending::Failure:
                c.send(std::string(100, 'b'));
                return;  // closes with the body short
            case Ending::Cancel:
                c.hold();
                return;
        }
    }
};

}  // namespace

TEST_F(RequestTest, OwnersLetGoOfWhileTheAnswerStreamsInAreDestroyedOnTheMainThread) {
    struct Case {
        const char* name;
        Role role;
        Ending ending;
    } cases[] = {
        {"delegate, slow body", Role::Delegate, Ending::SlowBody},
        {"delegate, cancel", Role::Delegate, Ending::Cancel},
        {"delegate, end of answer", Role::Delegate, Ending::EndOfAnswer},
        {"delegate, failure", Role::Delegate, Ending::Failure},
        {"progress indicator, slow body", Role::ProgressIndicator, Ending::SlowBody},
        {"progress indicator, cancel", Role::ProgressIndicator, Ending::Cancel},
        {"progress indicator, end of answer", Role::ProgressIndicator, Ending::EndOfAnswer},
        {"progress indicator, failure", Role::ProgressIndicator, Ending::Failure},
        {"queue, slow body", Role::Queue, Ending::SlowBody},
        {"queue, cancel", Role::Queue, Ending::Cancel},
        {"queue, end of answer", Role::Queue, Ending::EndOfAnswer},
        {"queue, failure", Role::Queue, Ending::Failure},
        {"block capture, slow body", Role::BlockCapture, Ending::SlowBody},
        {"block capture, cancel", Role::BlockCapture, Ending::Cancel},
        {"block capture, end of answer", Role::BlockCapture, Ending::EndOfAnswer},
        {"block capture, failure", Role::BlockCapture, Ending::Failure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<Script>();
        script->ending = c.ending;
        fakes::RawServer raw([script](fakes::RawConnection& conn) { (*script)(conn); });
        raw.start();

        auto owner = std::make_shared<Owner>();
        auto destroyedOn = owner->destroyedOn;
        // A block's capture is asked nothing: another owner, kept by the test, holds the network
        // thread in the request's work while the main thread lets go of the block's owner.
        auto keeper = std::make_shared<Owner>();
        Owner& asker = c.role == Role::BlockCapture ? *keeper : *owner;
        auto asked = asker.asked;
        auto released = asker.released;

        auto r = ZRHTTPRequest::requestWithURL(url(raw.url("/")));
        r->setTimeOutSeconds(60);  // only the ending of the case ends it
        switch (c.role) {
            case Role::Delegate:
                r->setDelegate(owner);
                break;
            case Role::ProgressIndicator:
                r->setDownloadProgressDelegate(owner);
                break;
            case Role::Queue:
                r->setQueue(owner);
                break;
            case Role::BlockCapture:
                r->setDownloadProgressDelegate(keeper);
                r->setCompletionBlock([owner] {});
                r->setFailedBlock([owner] {});
                break;
        }
        std::weak_ptr<ZRHTTPRequest> request = r;
        r->startAsynchronous();

        // Not spinning the main loop: a report delivered now would wait for the lock the network
        // thread holds while it asks.
        ASSERT_TRUE(asked->wait(10000ms));
        owner.reset();  // the screen goes away, and with it its request
        if (c.ending == Ending::Cancel) r->cancel();
        r.reset();
        released->release();
        script->go.release();

        EXPECT_TRUE(spinUntil([&] { return *destroyedOn != 0 && request.expired(); }, 20.0));
        EXPECT_EQ(destroyedOn->load(), 1) << "destroyed on another thread than the main thread";
        raw.stop();
    }
}
