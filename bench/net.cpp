// The request engine against libcurl on loopback, one run each, both served by the same fake server:
// 2,000 small GETs (1 KB) one after another, the same 2,000 with 4 in flight (the shared queue
// against a curl multi handle with 4 connections), and one 20 MB download. Prints requests/s, MB/s
// and the ratios (engine / curl). Serial GETs are also set against libcurl with each request handed to a
// second thread and back, the crossings the request model makes. Everything runs twice: as the machine is, then (in a
// second process) with one busy thread per core added; the load average before each pass is printed with it.
// TRADEDIR_BENCH_ONE_PASS=1 runs only the first pass (for a profiler).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fakes/kit/FakeServer.h"
#include "net/ZRHTTPRequest.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

namespace {

// Times matching workloads on the request engine and on plain libcurl and prints them side by
// side. Each benchmark does its whole batch in one iteration, measures it with its own steady
// clock and files the rate under a text key in a shared map; main pairs those keys into rows once
// all have run. Completions reach the engine benchmarks through the main run loop, so the thread
// that runs them must be registered as the main thread first and has to keep turning that loop
// while it waits. After printing, the first process starts itself again for the loaded pass.
constexpr int kSmallRequests = 2000;
constexpr std::size_t kSmallSize = 1024;
// 20 x 1,048,576 = 20,971,520 bytes, which the division by 1048576 in the large benchmarks turns
// back into exactly 20 MB.
constexpr std::size_t kLargeSize = 20u << 20;

// Started on first use and deliberately never deleted, so its threads can serve until the process
// ends. The benchmarks ask for the address before they start their clocks, which keeps the
// start-up out of the figures.
fakes::FakeServer& server() {
    static fakes::FakeServer* s = [] {
        auto* f = new fakes::FakeServer;
        f->get("/small", [](const fakes::RecordedRequest&) {
            fakes::Response r;
            r.body = std::string(kSmallSize, 's');
            return r;
        });
        f->get("/large", [](const fakes::RecordedRequest&) {
            fakes::Response r;
            r.generatedBodySize = kLargeSize;
            return r;
        });
        f->setKeepAlive(100000, std::chrono::seconds(30));
        f->start();
        return f;
    }();
    return *s;
}

// The keys are the only link between a benchmark and its row in main, so the spelling has to match
// in both places.
std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

// Keeps the text up to the first space, so "0.52 0.40 0.31" gives "0.52". If the file can't be
// opened or read, the result is an empty string.
std::string loadAverage() {
    char text[64] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = '\0';
        std::fclose(f);
    }
    std::string s(text);
    return s.substr(0, s.find(' '));
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// libcurl takes any return value other than the number of bytes offered as a write error and
// aborts the transfer, so the full size has to be returned.
size_t discard(char*, size_t size, size_t n, void* counter) {
    *static_cast<std::size_t*>(counter) += size * n;
    return size * n;
}

// ----- The engine -----

void engineSequential(benchmark::State& state) {
    auto url = ns::URL::withString(server().url("/small"));
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        for (int i = 0; i < kSmallRequests; ++i) {
            auto r = ZRHTTPRequest::requestWithURL(url);
            // Either ending sets the flag, so a failed request ends the wait at once and is caught
            // by the length check rather than by the 30-second limit. The blocks refer to this
            // local, which is why the loop is run here until one of them has fired.
            bool done = false;
            r->setCompletionBlock([&] { done = true; });
            r->setFailedBlock([&] { done = true; });
            r->startAsynchronous();
            ns::RunLoop::main()->runUntil([&] { return done; }, 30);
            if (!r->responseData() || r->responseData()->length() != kSmallSize) state.SkipWithError("bad answer");
        }
        results()["engine sequential"] = kSmallRequests / seconds(begun);
    }
}

// Feeds the shared queue `window` requests ahead (each ending adds the next one); a window of
// 2,000 puts them all in the queue at once.
void engineFourInFlight(benchmark::State& state) {
    auto url = ns::URL::withString(server().url("/small"));
    const int window = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        int done = 0, started = 0;
        // Calls itself through next: each ending starts one more request until 2,000 have been
        // started. The blocks hold references to the counters and to this function object, so all
        // of them must stay in scope while requests are pending.
        std::function<void()> startOne = [&] {
            auto r = ZRHTTPRequest::requestWithURL(url);
            auto next = [&] {
                ++done;
                if (started < kSmallRequests) startOne();
            };
            r->setCompletionBlock(next);
            r->setFailedBlock(next);
            // Counted before the start, so an ending that asks whether more are needed already
            // sees this request.
            ++started;
            r->startAsynchronous();  // the shared queue runs 4 at once
        };
        // With a window of 8, eight requests are outstanding and each ending tops them up. With
        // 2,000, this loop starts them all and the endings add none.
        for (int i = 0; i < window && started < kSmallRequests; ++i) startOne();
        ns::RunLoop::main()->runUntil([&] { return done == kSmallRequests; }, 120);
        results()[window >= kSmallRequests ? "engine 4 in flight, all queued" : "engine 4 in flight"] =
            kSmallRequests / seconds(begun);
    }
}

void engineLarge(benchmark::State& state) {
    auto url = ns::URL::withString(server().url("/large"));
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        auto r = ZRHTTPRequest::requestWithURL(url);
        r->setTimeOutSeconds(60);
        bool done = false;
        r->setCompletionBlock([&] { done = true; });
        r->setFailedBlock([&] { done = true; });
        r->startAsynchronous();
        ns::RunLoop::main()->runUntil([&] { return done; }, 120);
        if (!r->responseData() || r->responseData()->length() != kLargeSize) state.SkipWithError("bad answer");
        // Binary megabytes per second: 20 MB in 0.05 s gives 400.
        results()["engine 20 MB"] = (kLargeSize / 1048576.0) / seconds(begun);
    }
}

// ----- libcurl alone -----

// A handle for the small GETs, counting the bytes it receives into `got`.
CURL* smallGetHandle(const std::string& url, std::size_t* got) {
    // The caller owns the handle and must clean it up. libcurl copies the address but keeps the
    // bare counter pointer, so the counter has to outlive the transfers.
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, got);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    return e;
}

void curlSequential(benchmark::State& state) {
    std::string url = server().url("/small");
    for (auto _ : state) {
        std::size_t got = 0;
        CURL* e = smallGetHandle(url, &got);
        auto begun = std::chrono::steady_clock::now();
        // Reusing one handle lets libcurl keep its connection open from one request to the next.
        for (int i = 0; i < kSmallRequests; ++i) curl_easy_perform(e);
        results()["curl sequential"] = kSmallRequests / seconds(begun);
        curl_easy_cleanup(e);
        // 2,000 x 1,024 = 2,048,000 bytes are expected. The total is checked once after the clock
        // has been read, and one short reply is enough to miss it.
        if (got != kSmallRequests * kSmallSize) state.SkipWithError("bad answer");
    }
}

// The floor of the request model: libcurl alone, but each request handed to a second thread and its
// end handed back to the main run loop, the two thread crossings every asynchronous request makes.
void curlSequentialHandedOff(benchmark::State& state) {
    std::string url = server().url("/small");
    for (auto _ : state) {
        std::size_t got = 0;
        CURL* e = smallGetHandle(url, &got);
        std::atomic<bool> stop{false};
        std::atomic<bool> running{false};
        auto worker = ns::Thread::detachNewThread([&] {
            running = true;
            // The limit is practically endless; the loop ends when the stop flag is set after the
            // last request.
            ns::RunLoop::current()->runUntil([&] { return stop.load(); }, 1e9);
        });
        while (!running) std::this_thread::yield();
        auto begun = std::chrono::steady_clock::now();
        for (int i = 0; i < kSmallRequests; ++i) {
            // A plain bool is enough: the worker doesn't write it but posts a block that sets it
            // on the main loop, the same thread that tests it below.
            bool done = false;
            ns::performOnThread(
                worker,
                [&] {
                    curl_easy_perform(e);
                    ns::RunLoop::main()->perform([&] { done = true; });
                },
                false);
            ns::RunLoop::main()->runUntil([&] { return done; }, 30);
        }
        results()["curl sequential, handed off"] = kSmallRequests / seconds(begun);
        ns::performOnThread(
            worker, [&] { stop = true; }, true);
        curl_easy_cleanup(e);
        if (got != kSmallRequests * kSmallSize) state.SkipWithError("bad answer");
    }
}

void curlFourInFlight(benchmark::State& state) {
    std::string url = server().url("/small");
    for (auto _ : state) {
        CURLM* m = curl_multi_init();
        std::size_t got = 0;
        // The four handles share one byte counter without a lock, because their write callbacks
        // all run on this thread, inside curl_multi_perform.
        CURL* handles[4];
        for (auto& e : handles) e = smallGetHandle(url, &got);
        auto begun = std::chrono::steady_clock::now();
        int started = 0, finished = 0;
        for (auto& e : handles) curl_multi_add_handle(m, e), ++started;
        while (finished < kSmallRequests) {
            int running = 0;
            curl_multi_perform(m, &running);
            int left = 0;
            // One call to perform can finish several transfers, so the message queue is drained
            // before waiting again.
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // The handle is copied out first, because removing it from the multi handle
                // invalidates the message.
                CURL* e = msg->easy_handle;
                curl_multi_remove_handle(m, e);
                ++finished;
                // A finished handle must be removed before it can be added again for another run.
                // Four start up front and each ending adds one, so at 1,996 finished all 2,000
                // have been started and the last four endings add nothing.
                if (started < kSmallRequests) curl_multi_add_handle(m, e), ++started;
            }
            // Sleeps until a socket is ready or 100 ms pass. It is skipped after the last ending,
            // where there is nothing left to wait for and the delay would count in the time.
            if (finished < kSmallRequests) curl_multi_poll(m, nullptr, 0, 100, nullptr);
        }
        results()["curl 4 in flight"] = kSmallRequests / seconds(begun);
        // Each handle was removed from the multi handle when its last transfer ended, so the easy
        // handles can be cleaned up first and the multi handle after them.
        for (auto& e : handles) curl_easy_cleanup(e);
        curl_multi_cleanup(m);
    }
}

void curlLarge(benchmark::State& state) {
    std::string url = server().url("/large");
    for (auto _ : state) {
        // The body is kept in memory instead of just counted, as the engine also holds the whole
        // body for responseData.
        std::string body;
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        // The plus sign turns the lambda into a plain function pointer. curl_easy_setopt takes
        // variable arguments, so it would not convert a closure by itself.
        curl_easy_setopt(
            e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
                static_cast<std::string*>(out)->append(d, s * n);
                return s * n;
            });
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
        auto begun = std::chrono::steady_clock::now();
        curl_easy_perform(e);
        results()["curl 20 MB"] = (kLargeSize / 1048576.0) / seconds(begun);
        curl_easy_cleanup(e);
        if (body.size() != kLargeSize) state.SkipWithError("bad answer");
    }
}

}  // namespace

// One iteration is enough because the function loops over its requests itself. Real time is used
// because much of the work happens on other threads or in waiting, which the main thread's CPU
// time would miss.
BENCHMARK(curlSequential)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(curlSequentialHandedOff)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(engineSequential)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(curlFourInFlight)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Runs twice, with windows of 8 and 2,000, and files the two rates under different keys.
BENCHMARK(engineFourInFlight)->Arg(8)->Arg(kSmallRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(curlLarge)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(engineLarge)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The loaded pass runs in a second process (the benchmark library runs once per process).
    const bool loaded = std::getenv("TRADEDIR_BENCH_LOADED") != nullptr;
    // Read before the busy threads start, so it shows the load the pass found and not the load it
    // adds.
    std::string load = loadAverage();
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    if (loaded) {
        // hardware_concurrency may return 0 when the count is unknown, and then no busy thread is
        // started.
        for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) {
            busy.emplace_back([&stop] {
                // Volatile keeps the compiler from dropping the counting. The stop flag carries no
                // other data, so relaxed loads are enough.
                volatile unsigned long spin = 0;
                while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
            });
        }
    }
    // Has to precede the benchmarks, which wait on the main run loop from this thread.
    ns::Thread::setMainThreadToCurrent();
    // Done before the first curl handle is created and before any worker thread uses libcurl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The busy threads run until the last benchmark is over and are joined before the results are
    // printed.
    stop = true;
    for (auto& t : busy) t.join();
    auto& r = results();
    std::printf("%s (load average %s before the pass):\n",
                loaded ? "with one busy thread per core added" : "as the machine is", load.c_str());
    // Prints nothing if either side has no result, as when a command-line filter left it out. The
    // ratio is engine over curl, so 8,000 against 10,000 req/s prints 0.80 and anything above 1
    // means the engine was faster.
    auto line = [&](const char* what, const std::string& ours, const std::string& theirs, const char* unit) {
        if (!r.count(ours) || !r.count(theirs)) return;
        std::printf("  %-28s engine %10.1f %s   curl %10.1f %s   ratio %.2f\n", what, r[ours], unit, r[theirs], unit,
                    r[ours] / r[theirs]);
    };
    line("small GETs, one at a time", "engine sequential", "curl sequential", "req/s");
    line("  (against curl handed off)", "engine sequential", "curl sequential, handed off", "req/s");
    line("small GETs, 4 in flight", "engine 4 in flight", "curl 4 in flight", "req/s");
    line("  (all 2,000 queued at once)", "engine 4 in flight, all queued", "curl 4 in flight", "req/s");
    line("20 MB download", "engine 20 MB", "curl 20 MB", "MB/s ");
    // std::_Exit does not flush stdio, so buffered rows would be lost without this. It also puts
    // this pass's rows ahead of the child's.
    std::fflush(stdout);
    if (!loaded && !std::getenv("TRADEDIR_BENCH_ONE_PASS")) {
        // Set before the fork so the child inherits it. The child then sees itself as the loaded
        // pass and does not fork again.
        setenv("TRADEDIR_BENCH_LOADED", "1", 1);
        if (pid_t child = fork(); child == 0) {
            // The child holds only the forking thread, without the server and network threads, so
            // it goes straight to a fresh start of the same program. execv returns only on
            // failure, and the child then leaves with 127 without running the parent's exit
            // handlers.
            execv("/proc/self/exe", argv);
            std::_Exit(127);
        } else if (child > 0) {
            int status = 0;
            // Waiting keeps the parent alive until the loaded pass has printed its rows.
            waitpid(child, &status, 0);
        }
    }
    std::_Exit(0);  // the fake server's threads and the network thread are left running
}
