// Web images against direct decoding, one run each on loopback, 200 pictures (150 JPEG 640 × 480, 50 PNG
// 200 × 200) from the image host:
// - cold: setImageWithURL on 200 views until all show, against libcurl multi (4 connections) plus
//   libjpeg/libpng decoding of each body;
// - memory hits: the same 200 views again, against decoding the 200 bodies directly;
// - disk hits after clearMemory (read, decode, force-decode) against decoding the bodies in memory;
// - scroll soak: a 1,000-row table cycling 400 pictures, scrolled end to end five times at 2,000 points
//   per second in 60 Hz steps: peak resident growth against the memory cache's byte budget.
#include <curl/curl.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DirectDecode.h"
#include "bench/BenchHome.h"
#include "RatioReporter.h"
#include "fakes/images/ImageHost.h"
#include "images/FreeMemory.h"
#include "images/WebCache.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ui/TableView.h"

namespace {

// Bounds the loops over names, addresses, views and bodies, so index i means the same picture in
// all of them. pictureName turns to PNG at 150, so a count of 150 or less would leave no PNG in
// the mix.
constexpr int kPictures = 200;

// Built and started on the first call and never deleted, so the host stays up until the process
// ends.
fakes::ImageHost& host() {
    static auto* h = [] {
        auto* made = new fakes::ImageHost;
        made->server().setKeepAlive(100000, std::chrono::seconds(60));
        made->start();
        return made;
    }();
    return *h;
}

// Indexes 0 to 149 give JPEG names and 150 to 199 PNG, e.g. 149 is gen/149.jpg and 150 is
// gen/150.png. decodeDirect chooses its decoder by this suffix.
std::string pictureName(int i) { return "gen/" + std::to_string(i) + (i < 150 ? ".jpg" : ".png"); }

// Entry i is the address of pictureName(i). The first call generates the pictures and starts the
// host, which is why the cold benchmarks call it before they read the clock.
std::vector<std::string>& addresses() {
    static std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kPictures; ++i) {
            fakes::ImageHost::picture(pictureName(i));  // made once, before anything is timed
            out.push_back(host().url(pictureName(i)));
        }
        return out;
    }();
    return list;
}

// Carries figures from the benchmarks to main, keyed by name. Times are in seconds, while the
// failure count and the MiB figures share the same map as plain numbers. A benchmark that did not
// run leaves no entry, so main tests for a key before using it.
std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// ----- Direct decoding, the reference -----

std::size_t decodeDirect(const std::string& name, const std::string& bytes) {
    return name.ends_with(".jpg") ? decodeJpeg(bytes) : decodePng(bytes);
}

// Empties the disk cache as well as the memory cache, so that pictures loaded by an earlier
// benchmark cannot turn the next first load into a hit.
void resetImages() {
    ZWWebImageManager::resetForTesting();
    ZWImageCache::sharedImageCache()->clearMemory();
    ZWImageCache::sharedImageCache()->clearDisk();
}

// showAll takes a view as done once it has an image, so each timed pass needs views that have not
// shown anything yet.
std::vector<ns::Ref<ui::ImageView>> makeViews() {
    std::vector<ns::Ref<ui::ImageView>> views;
    for (int i = 0; i < kPictures; ++i) views.push_back(ui::makeView<ui::ImageView>(cg::Rect(0, 0, 64, 48)));
    return views;
}

// Sets every view's picture and waits until all show. Returns how many loads failed (and were asked again).
int showAll(std::vector<ns::Ref<ui::ImageView>>& views) {
    // Only the first request for each view carries the counting callback. The repeats in the loop
    // below pass none, so their failures are not added.
    int failed = 0;
    for (int i = 0; i < kPictures; ++i)
        setImageWithURL(*views[std::size_t(i)], addresses()[std::size_t(i)], nullptr, 0, nullptr,
                        [&failed](const ns::Ref<ns::Error>&) { ++failed; });
    auto allShow = [&] {
        for (auto& v : views)
            if (!v->image()) return false;
        return true;
    };
    // Each round waits until every view has its image or the manager has gone idle. Idle with
    // images still missing means that those loads ended without a picture, so they are asked for
    // again. If every image is already set after the first requests, the loop body is skipped.
    for (int round = 0; round < 5 && !allShow(); ++round) {
        ns::RunLoop::main()->runUntil([&] { return allShow() || !ZWWebImageManager::sharedManager()->isBusy(); }, 120);
        for (int i = 0; i < kPictures; ++i)
            if (!views[std::size_t(i)]->image()) setImageWithURL(*views[std::size_t(i)], addresses()[std::size_t(i)]);
    }
    return failed;
}

// ----- The benchmarks -----

void coldImages(benchmark::State& state) {
    addresses();
    for (auto _ : state) {
        resetImages();
        auto views = makeViews();
        auto begun = std::chrono::steady_clock::now();
        int failed = showAll(views);
        results()["cold images"] = seconds(begun);
        results()["cold failures"] = failed;
    }
}

// Runs all transfers on this thread and decodes each body as soon as its transfer is done, so
// download and decoding overlap. The time also covers setting up and cleaning up the handles.
void coldCurl(benchmark::State& state) {
    addresses();
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        CURLM* m = curl_multi_init();
        curl_multi_setopt(m, CURLMOPT_MAX_TOTAL_CONNECTIONS, 4L);
        // Sized in full before any transfer starts: each handle keeps a pointer to its element,
        // which a reallocation would leave dangling.
        std::vector<std::string> bodies(kPictures);
        std::map<CURL*, int> index;
        for (int i = 0; i < kPictures; ++i) {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, addresses()[std::size_t(i)].c_str());
            curl_easy_setopt(e, CURLOPT_PROXY, "");
            // curl_easy_setopt is variadic, so the unary plus is needed to turn the lambda into a
            // plain function pointer. libcurl may call it several times per body, hence the
            // append, and treats a return other than the bytes offered as a write error.
            curl_easy_setopt(
                e, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
                    static_cast<std::string*>(out)->append(d, s * n);
                    return s * n;
                });
            curl_easy_setopt(e, CURLOPT_WRITEDATA, &bodies[std::size_t(i)]);
            curl_multi_add_handle(m, e);
            index[e] = i;
        }
        int finished = 0;
        std::size_t decoded = 0;
        while (finished < kPictures) {
            int running = 0;
            curl_multi_perform(m, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                int i = index[msg->easy_handle];
                decoded += decodeDirect(pictureName(i), bodies[std::size_t(i)]);
                curl_multi_remove_handle(m, msg->easy_handle);
                curl_easy_cleanup(msg->easy_handle);
                ++finished;
            }
            // Sleeps until a socket is ready, for at most 100 ms, instead of spinning. It is
            // skipped after the last transfer, as a wait with nothing left to arrive would only be
            // added to the measured time.
            if (finished < kPictures) curl_multi_poll(m, nullptr, 0, 100, nullptr);
        }
        curl_multi_cleanup(m);
        results()["cold curl"] = seconds(begun);
        if (decoded == 0) state.SkipWithError("nothing decoded");
    }
}

// The first showAll fills the cache untimed, and only the second, on new views, is measured.
void memoryHits(benchmark::State& state) {
    for (auto _ : state) {
        resetImages();
        // 1 GiB, so that the warm pictures are not evicted before the timed pass. At 4 bytes a
        // pixel they take 150 x 640 x 480 x 4 + 50 x 200 x 200 x 4, about 192 million bytes.
        ZWImageCache::sharedImageCache()->setMemoryBudget(1ull << 30);
        auto warm = makeViews();
        showAll(warm);
        auto views = makeViews();
        auto begun = std::chrono::steady_clock::now();
        showAll(views);
        results()["memory hits"] = seconds(begun);
        // The cache is shared by all benchmarks, and scrollSoak reports its growth against
        // whatever budget is set then.
        ZWImageCache::sharedImageCache()->setMemoryBudget(ZWImageCache::kDefaultMemoryBudget);
    }
}

void diskHits(benchmark::State& state) {
    for (auto _ : state) {
        resetImages();
        auto warm = makeViews();
        showAll(warm);
        // Must come before clearMemory: a picture whose write was still pending would otherwise be
        // in neither cache, and the timed pass would fetch it from the host.
        ZWImageCache::sharedImageCache()->waitForDiskWrites();
        ZWImageCache::sharedImageCache()->clearMemory();
        auto views = makeViews();
        auto begun = std::chrono::steady_clock::now();
        showAll(views);
        results()["disk hits"] = seconds(begun);
    }
}

// The bodies are collected before the clock starts, so only decoding is timed. It is the reference
// for both memory hits and disk hits.
void directDecode(benchmark::State& state) {
    std::vector<std::string> bodies;
    for (int i = 0; i < kPictures; ++i) bodies.push_back(fakes::ImageHost::picture(pictureName(i)));
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        std::size_t decoded = 0;
        for (int i = 0; i < kPictures; ++i) decoded += decodeDirect(pictureName(i), bodies[std::size_t(i)]);
        results()["direct decode"] = seconds(begun);
        benchmark::DoNotOptimize(decoded);
    }
}

// The field must include its colon. For a line such as "VmRSS:   12345 kB", stol skips the blanks
// and stops at the unit, giving 12345. A field that is not found gives 0.
long residentKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Rows 0, 400 and 800 share a picture, so later rows ask again for pictures that may since have
// been evicted.
class SoakRows : public ui::TableViewDataSource {
  public:
    long numberOfRowsInSection(ui::TableView&, long) override { return 1000; }
    ns::Ref<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = ui::TableViewCell::cell(ui::TableViewCellStyle::Default, "row");
            auto picture = ui::makeView<ui::ImageView>(cg::Rect(8, 6, 64, 48));
            picture->setTag(1);
            cell->contentView()->addSubview(picture);
        }
        // A reused cell already has its image view, found by the tag set when the cell was built.
        // The cast holds only while tag 1 belongs to that image view.
        auto* picture = static_cast<ui::ImageView*>(cell->contentView()->viewWithTag(1));
        setImageWithURL(*picture, host().url("gen/" + std::to_string(p.row % 400) + ".jpg"));
        return cell;
    }
};

void scrollSoak(benchmark::State& state) {
    for (int i = 0; i < 400; ++i) fakes::ImageHost::picture("gen/" + std::to_string(i) + ".jpg");
    for (auto _ : state) {
        resetImages();
        auto rows = std::make_shared<SoakRows>();
        auto table = ui::makeView<ui::TableView>(cg::Rect(0, 0, 320, 480));
        table->setRowHeight(60);
        table->setDataSource(rows);
        table->reloadData();
        table->layoutIfNeeded();
        // The peak so far belongs to the benchmarks before this one: start it afresh.
        std::ofstream("/proc/self/clear_refs") << "5";
        // The temporary stream above is closed at the end of its statement, so the peak is reset
        // before this reading. The growth is the later peak (VmHWM) less this current size.
        long before = residentKiB("VmRSS:");
        // The largest offset that still fills the 480-point view. If the content is just the 1,000
        // rows of 60 points, that is 60,000 - 480 = 59,520, or 1,786 steps of 33.3 points, about
        // 30 s a pass.
        double end = table->contentSize().height - 480;
        const double step = 2000.0 / 60;
        // A smoke run (the test script's) scrolls one screenful once: it checks the soak runs, not its figure.
        const bool smoke = std::getenv("TD_BENCH_SMOKE") != nullptr;
        if (smoke) end = std::min(end, 480.0);
        auto begun = std::chrono::steady_clock::now();
        for (int pass = 0; pass < (smoke ? 1 : 5); ++pass) {
            for (double y = 0; y <= end; y += step) {
                // The deadline is taken before the layout, so the run loop gets only what the
                // layout leaves of the 1/60 s frame and the scroll speed holds.
                auto frameEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
                // Odd passes run back from the end, so the table never jumps from bottom to top
                // between passes.
                table->setContentOffset({0, pass % 2 ? end - y : y});
                table->layoutIfNeeded();
                ns::RunLoop::main()->runUntil([&] { return std::chrono::steady_clock::now() >= frameEnd; }, 1);
            }
        }
        results()["soak seconds"] = seconds(begun);
        results()["soak growth MiB"] = (residentKiB("VmHWM:") - before) / 1024.0;
        results()["budget MiB"] = ZWImageCache::sharedImageCache()->memoryBudget() / 1048576.0;
    }
}

}  // namespace

// One iteration each, since every function stores a single figure per name. Real time is used
// because much of the work is waiting or happens on other threads.
BENCHMARK(coldCurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(coldImages)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(directDecode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(memoryHits)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(diskHits)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scrollSoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    mapLargeBuffersSeparately();  // as the program does
    if (benchhome::prepare("td-bench-images").empty()) return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& r = results();
    // Prints ours over the reference, so lower is better: 300 ms against 200 ms gives 1.50. The
    // goal is only printed, not enforced. The early return also keeps r[] from inserting a zero
    // for a benchmark that was not run.
    auto ratio = [&](const char* what, const char* ours, const char* theirs, const char* goal) {
        if (!r.count(ours) || !r.count(theirs)) return;
        std::printf("%-34s ours %8.1f ms   reference %8.1f ms   ratio %6.2f   (%s)\n", what, r[ours] * 1000,
                    r[theirs] * 1000, r[ours] / r[theirs], goal);
    };
    ratio("cold, 200 views vs curl + decode", "cold images", "cold curl", "at most 1.5");
    if (r.count("cold failures")) std::printf("  (loads that failed and were asked again: %.0f)\n", r["cold failures"]);
    // The quotient is turned round here, reference over ours, so higher is better: 2,000 ms
    // against 50 ms is a speed-up of 40.
    if (r.count("memory hits") && r.count("direct decode"))
        std::printf("%-34s ours %8.1f ms   reference %8.1f ms   speed-up %6.1f   (at least 20)\n",
                    "memory hits vs direct decode", r["memory hits"] * 1000, r["direct decode"] * 1000,
                    r["direct decode"] / r["memory hits"]);
    ratio("disk hits vs direct decode", "disk hits", "direct decode", "at most 1.3");
    if (r.count("soak growth MiB"))
        std::printf("%-34s peak growth %.1f MiB   budget %.1f MiB   ratio %.2f   (at most 1.25; %.0f s)\n",
                    "scroll soak", r["soak growth MiB"], r["budget MiB"], r["soak growth MiB"] / r["budget MiB"],
                    r["soak seconds"]);
    // _Exit does not flush stdio buffers, so without this the figures could be lost when the
    // output goes to a pipe or file.
    std::fflush(stdout);
    std::_Exit(0);  // the image host's threads are left running
}
