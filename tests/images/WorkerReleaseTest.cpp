// A decode or a disk lookup whose worker lets go of its work item after the main thread has run the
// answer and let go of the request: what the caller's blocks capture (a screen, a view) is still
// destroyed on the main thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "images/AnswerPostedHook.h"
#include "platform/ns/Thread.h"
#include "tests/support/Latch.h"
#include "tests/images/WebImageFixture.h"

using namespace std::chrono_literals;

namespace {

using testsupport::Latch;

/// Stands for what a caller's block captures; records the thread it is destroyed on.
struct Capture {
    std::shared_ptr<std::atomic<int>> destroyedOn;  // 1 main, 2 another thread
    ~Capture() {
        if (destroyedOn) *destroyedOn = ns::Thread::isMainThread() ? 1 : 2;
    }
};

using WorkerReleaseTest = WebImageTest;

TEST_F(WorkerReleaseTest, ABlockCaptureIsDestroyedOnTheMainThreadWhenTheWorkerLetsGoLast) {
    struct Case {
        const char* name;
        const char* worker;  // the one held after posting its answer
        bool onDisk;         // else downloaded
        const char* query;   // an address of its own
    } cases[] = {
        {"downloaded and decoded", "web images decoding", false, "v=1"},
        {"read from the disk cache", "image cache lookups", true, "v=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string address = url("rgb.png", c.query);
        if (c.onDisk) {
            auto bytes = dataOf(fakes::ImageHost::picture("rgb.png"));
            cache()->storeImage(ui::Image::imageWithData(bytes), bytes, address, true);
            cache()->waitForDiskWrites();
            cache()->clearMemory();
        }
        // The worker waits after posting its answer until the main thread has run it and let go.
        auto posted = std::make_shared<Latch>(), letGo = std::make_shared<Latch>();
        std::string held = c.worker;
        setAnswerPostedHookForTesting([posted, letGo, held](std::string_view worker) {
            if (worker != held) return;
            posted->release();
            letGo->wait(10000ms);
        });

        auto destroyedOn = std::make_shared<std::atomic<int>>(0);
        bool answered = false;
        {
            auto capture = std::make_shared<Capture>();
            capture->destroyedOn = destroyedOn;
            manager()->downloadWithURL(
                address, std::make_shared<RecordingDelegate>(), 0,
                [capture, &answered](const ns::Ref<ui::Image>& image) { answered = image != nullptr; }, nullptr);
        }
        ASSERT_TRUE(spinUntil([&] { return answered && !manager()->isBusy(); }));
        ASSERT_TRUE(posted->wait(10000ms));
        EXPECT_EQ(destroyedOn->load(), 0) << "the worker still holds its work item";
        letGo->release();
        ASSERT_TRUE(spinUntil([&] { return destroyedOn->load() != 0; }));
        EXPECT_EQ(destroyedOn->load(), 1) << "destroyed off the main thread";
        setAnswerPostedHookForTesting({});
    }
}

}  // namespace
