// The photo viewer's parts against plain references, one run each, on loopback:
// - loader hits: 200 imageForURL on cached addresses (640 × 480 JPEG) against reading the same cache
//   files and decoding them with libjpeg;
// - stores: 1,000 stores of 16 KiB from four threads into the expiring cache, against plain atomic
//   writes (a temporary file and a rename) of the same bytes from four threads; the index is
//   written once, after the burst;
// - swipe soak: 60 cached photos of 2048 × 1536 swiped to the end and back, 12 rendered frames a
//   page, against a paging scroll view of three plain image views over the same pictures (each decoded
//   from the same cached bytes when its view is given it); peak resident growth against six decoded
//   pictures.
#include <atomic>
#include <chrono>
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
#include "images/ZOCache.h"
#include "images/ZOImageLoader.h"
#include "images/ZOPhotoViewController.h"
#include "platform/ns/AppHome.h"
#include "platform/ns/Dictionary.h"
#include "platform/ns/PropertyList.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kHits = 200;
constexpr int kStores = 1000;
constexpr int kThreads = 4;
constexpr int kSoakPhotos = 60;
constexpr int kFramesPerPage = 12;

// Started on first use and kept for the life of the process; it is deliberately not destroyed, and
// main leaves without waiting for its threads.
fakes::ImageHost& host() {
    static auto* h = [] {
        auto* made = new fakes::ImageHost;
        made->start();
        return made;
    }();
    return *h;
}

// Carries figures from the benchmark functions to the summary in main. A missing key means that
// the benchmark did not run or gave up early, and "index once" holds a truth value as 0 or 1.
std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

// Uses the steady clock, so a change of the system time cannot distort a measurement.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Loads every address through the loader (and so into the disk cache); false when one failed.
bool loadAll(const std::vector<ns::Ref<ns::URL>>& urls) {
    auto loader = ZOImageLoader::sharedImageLoader();
    for (const auto& url : urls) loader->loadImageForURL(url, nullptr);
    // Keeps the main loop turning until the loader is idle, for at most 300 seconds. Pictures that
    // are not there by then are caught by the check that follows.
    ns::RunLoop::main()->runUntil([&] { return !loader->isBusy(); }, 300);
    for (const auto& url : urls)
        if (!loader->hasLoadedImageURL(url)) return false;
    // The reference benchmarks open the cache files directly, so the writes must have reached the
    // disk first.
    ZOCache::currentCache()->waitForDiskOperations();
    return true;
}

// One list for both hit benchmarks, so that they handle the same pictures, gen/0.jpg to
// gen/199.jpg.
std::vector<ns::Ref<ns::URL>> hitURLs() {
    std::vector<ns::Ref<ns::URL>> urls;
    for (int i = 0; i < kHits; ++i)
        urls.push_back(ns::URL::withString(host().url("gen/" + std::to_string(i) + ".jpg")));
    return urls;
}

void loaderHits(benchmark::State& state) {
    auto urls = hitURLs();
    // Loading happens before the clock starts, so the loop below measures hits alone.
    if (!loadAll(urls)) return state.SkipWithError("a picture did not load");
    auto loader = ZOImageLoader::sharedImageLoader();
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        int shown = 0;
        // Each comparison adds 1 for a picture returned at once, so a single miss leaves the sum
        // below kHits.
        for (const auto& url : urls) shown += loader->imageForURL(url, nullptr) != nullptr;
        results()["loader hits"] = seconds(begun);
        if (shown != kHits) state.SkipWithError("a hit missed");
    }
}

// Loads nothing itself: it reads the files that loaderHits put in the cache, and so has to run
// after it and before cacheStores clears them.
void directHits(benchmark::State& state) {
    auto urls = hitURLs();
    auto cache = ZOCache::currentCache();
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        // Summing the results gives the decoding a visible use and shows when nothing at all could
        // be decoded.
        std::size_t decoded = 0;
        for (const auto& url : urls)
            decoded += decodeJpeg(readAll(cache->pathForKey(ZOImageLoader::cacheKeyForURL(url))));
        results()["direct hits"] = seconds(begun);
        if (decoded == 0) state.SkipWithError("nothing decoded");
    }
}

// 16 KiB of one letter chosen by the index, so both store benchmarks write identical content
// without sharing a buffer between threads.
std::string storeBytes(int i) { return std::string(16384, char('a' + i % 26)); }

void cacheStores(benchmark::State& state) {
    auto cache = ZOCache::currentCache();
    std::string index = cache->cacheDirectory() + "/" + ZOCache::kIndexFileName;
    // The loads before left a save pending: let it happen, then start from an empty cache.
    ns::RunLoop::main()->runUntil([&] { return std::filesystem::exists(index); }, 2);
    cache->clearCache();
    cache->waitForDiskOperations();
    // With the old index gone, a file found at this path later must have been written after this
    // point.
    std::filesystem::remove(index);
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Threads take every fourth index: thread 1 stores 1, 5, 9 and so on to 997. That
                // is 250 stores each, with no key written twice.
                for (int i = t; i < kStores; i += kThreads)
                    cache->setData(ns::Data::withString(storeBytes(i)), "store-" + std::to_string(i));
                ++done;
            });
        // Waits by running the main loop instead of joining straight away, so work due on that
        // loop still gets its turn during the burst.
        ns::RunLoop::main()->runUntil([&] { return done == kThreads; }, 120);
        for (auto& t : threads) t.join();
        // Counts the outstanding disk work as part of the time, since the plain reference also
        // finishes its files within its measurement.
        cache->waitForDiskOperations();
        results()["cache stores"] = seconds(begun);
        // Looked at before the loop runs again: an index that already exists here was written
        // during the burst.
        bool absentAfterBurst = !std::filesystem::exists(index);
        ns::RunLoop::main()->runUntil([&] { return std::filesystem::exists(index); }, 5);
        auto written = ns::asRef<ns::Dictionary>(ns::PropertyList::readFile(index));
        // True only if the index was absent right after the burst and then appeared, readable,
        // with at least the 1,000 stored entries.
        results()["index once"] = absentAfterBurst && written && written->count() >= std::size_t(kStores);
    }
}

void plainStores(benchmark::State& state) {
    std::string folder = ns::cachesDirectory() + "/plain";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        auto begun = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < kStores; i += kThreads) {
                    // The temporary file lies in the same folder as its target, so the rename
                    // stays within one file system and replaces the target in a single step.
                    std::string path = folder + "/store-" + std::to_string(i), temp = path + ".tmp";
                    std::string bytes = storeBytes(i);
                    // The stream is a temporary that is destroyed at the end of this statement, so
                    // the bytes are flushed and the file is closed before the rename.
                    std::ofstream(temp, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
                    std::filesystem::rename(temp, path);
                }
            });
        for (auto& t : threads) t.join();
        results()["plain stores"] = seconds(begun);
    }
}

// Returns the number after the given field of the process status, in KiB. The field includes its
// colon, as in "VmRSS:"; stol skips the blanks before the number and stops at the unit.
long residentKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
    // Also the result when the status file cannot be read.
    return 0;
}

std::vector<ns::Ref<ns::URL>> soakURLs() {
    std::vector<ns::Ref<ns::URL>> urls;
    // The query makes 60 different addresses out of one picture, so each page has its own.
    for (int i = 0; i < kSoakPhotos; ++i)
        urls.push_back(ns::URL::withString(host().url("big.jpg", "v=" + std::to_string(i))));
    return urls;
}

/// Walks the pages to the end and back, `kFramesPerPage` rendered frames a page; `moved` runs after each
/// page is reached. Returns the frames rendered.
int swipeThrough(ui::ScrollView& scroll, ui::Window& window, const std::function<void(int page)>& reached) {
    double width = scroll.frame().size.width;
    int frames = 0;
    auto walk = [&](int from, int to) {
        // The counter is a double so that the division below keeps its fraction. Going from page 2
        // to page 3, the third of 12 frames is at 2.25 pages, or 720 points at a width of 320, and
        // the last one lands exactly on the target.
        for (double f = 1; f <= kFramesPerPage; ++f) {
            scroll.setContentOffset({(from + (to - from) * f / kFramesPerPage) * width, 0});
            // Layout has to follow the new offset before rendering, so that the frame shows the
            // views where they now belong.
            window.layoutIfNeeded();
            // Stops the compiler from dropping a rendered screen that nobody looks at.
            benchmark::DoNotOptimize(ui::Renderer::renderScreen(window.bounds().size, 1));
            ++frames;
        }
        reached(to);
    };
    // 59 steps forward and 59 back, 12 frames each, make 1,416 frames.
    for (int page = 0; page + 1 < kSoakPhotos; ++page) walk(page, page + 1);
    for (int page = kSoakPhotos - 1; page > 0; --page) walk(page, page - 1);
    return frames;
}

// Both soaks share this one window, so each has to take its own content out again when it ends.
ns::Ref<ui::Window>& soakWindow() {
    static auto* w = new ns::Ref<ui::Window>(ui::makeView<ui::Window>(cg::makeRect(0, 0, 320, 480)));
    (*w)->makeKeyAndVisible();
    return *w;
}

void viewerSoak(benchmark::State& state) {
    auto urls = soakURLs();
    if (!loadAll(urls)) return state.SkipWithError("a picture did not load");
    for (auto _ : state) {
        std::vector<ns::Ref<ZOPhoto>> photos;
        for (const auto& url : urls) photos.push_back(MyPhoto::withImageURL(url));
        auto viewer = ZOPhotoViewController::withPhotoSource(MyPhotoSource::withPhotos(std::move(photos)));
        auto& window = *soakWindow();
        window.setRootViewController(ui::NavigationController::withRootViewController(viewer));
        // The first layout is done before the memory baseline and the clock, so setting up the
        // viewer is not counted.
        window.layoutIfNeeded();
        // On Linux, writing 5 here resets the peak resident size to the current one. Without it,
        // VmHWM would still include peaks from the earlier benchmarks.
        std::ofstream("/proc/self/clear_refs") << "5";
        long before = residentKiB("VmRSS:");
        auto begun = std::chrono::steady_clock::now();
        // The offset is set from outside, so the viewer is told about each page once the swipe has
        // reached it.
        int frames =
            swipeThrough(*viewer->scrollView(), window, [&](int page) { viewer->moveToPhotoAtIndex(page, false); });
        results()["viewer fps"] = frames / seconds(begun);
        // Peak during the swipes minus the resident size just before them, turned from KiB into
        // MiB. Memory used by rendering is included.
        results()["viewer growth MiB"] = (residentKiB("VmHWM:") - before) / 1024.0;
        // Takes the viewer out of the shared window before the plain soak uses it.
        window.setRootViewController(nullptr);
    }
}

// Reads the cached files that viewerSoak loaded and does not fetch them itself, so it must run
// after it.
void plainSoak(benchmark::State& state) {
    auto urls = soakURLs();
    auto cache = ZOCache::currentCache();
    // Reads and decodes the file afresh on each call; nothing is kept between calls.
    auto decoded = [&](int page) {
        return ui::Image::imageWithData(
            ns::Data::withString(readAll(cache->pathForKey(ZOImageLoader::cacheKeyForURL(urls[std::size_t(page)])))));
    };
    for (auto _ : state) {
        auto& window = *soakWindow();
        auto scroll = ui::makeView<ui::ScrollView>(window.bounds());
        scroll->setPagingEnabled(true);
        scroll->setContentSize({320.0 * kSoakPhotos, 480});
        std::vector<ns::Ref<ui::ImageView>> views;
        // The views start on pages 0, 1 and 2, which matches the p % 3 rule used during the
        // swipes.
        for (int i = 0; i < 3; ++i) {
            auto view = ui::makeView<ui::ImageView>(cg::makeRect(320.0 * i, 0, 320, 480));
            view->setContentMode(ui::ViewContentMode::ScaleAspectFit);
            view->setImage(decoded(i));
            scroll->addSubview(view);
            views.push_back(view);
        }
        window.addSubview(scroll);
        auto begun = std::chrono::steady_clock::now();
        int frames = swipeThrough(*scroll, window, [&](int page) {
            // The three views sit on the page and its neighbours; the one that fell behind moves ahead.
            for (int p = std::max(0, page - 1); p <= std::min(kSoakPhotos - 1, page + 1); ++p) {
                // Three neighbouring pages always fall on three different views. On reaching page
                // 5, pages 4, 5 and 6 use views 1, 2 and 0, and view 0 moves from page 3 to page
                // 6.
                auto& view = views[std::size_t(p % 3)];
                // A view already in place keeps its picture, so a step costs at most one decode.
                // The exact comparison works because both sides come from the same whole-number
                // product.
                if (view->frame().origin.x != 320.0 * p) {
                    view->setFrame(cg::makeRect(320.0 * p, 0, 320, 480));
                    view->setImage(decoded(p));
                }
            }
        });
        results()["plain fps"] = frames / seconds(begun);
        scroll->removeFromSuperview();
    }
}

}  // namespace

// The order matters: loaderHits fills the cache for directHits, cacheStores then empties it, and
// viewerSoak loads the pictures that plainSoak reads. Real time is used because much of the work
// happens on other threads.
BENCHMARK(loaderHits)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(directHits)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(cacheStores)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainStores)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(viewerSoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(plainSoak)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    mapLargeBuffersSeparately();  // as the program does
    // Comes before the first use of the cache, so the benchmarks work in the prepared home; an
    // empty result ends the program.
    if (benchhome::prepare("td-bench-photos").empty()) return 2;
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto& r = results();
    // Tested with count, because a filter may have skipped a benchmark and indexing would quietly
    // insert a zero.
    if (r.count("loader hits") && r.count("direct hits"))
        std::printf("%-34s ours %8.1f ms   reference %8.1f ms   ratio %6.2f   (at most 1.2)\n",
                    "loader hits vs read + libjpeg", r["loader hits"] * 1000, r["direct hits"] * 1000,
                    r["loader hits"] / r["direct hits"]);
    // Here the reference time is divided by ours, so a higher figure is better, unlike the ratio
    // of the hits.
    if (r.count("cache stores") && r.count("plain stores"))
        std::printf("%-34s ours %8.1f ms   reference %8.1f ms   speed %6.2f   (at least 0.7; index once: %s)\n",
                    "stores, four threads", r["cache stores"] * 1000, r["plain stores"] * 1000,
                    r["plain stores"] / r["cache stores"], r["index once"] ? "yes" : "no");
    if (r.count("viewer fps") && r.count("plain fps")) {
        // Four bytes per pixel: 2048 × 1536 × 4 is 12 MiB for one picture, so six make 72 MiB.
        double six = 6 * 2048.0 * 1536 * 4 / 1048576;
        std::printf("%-34s ours %6.1f fps   reference %6.1f fps   ratio %6.2f   (at least 0.7)\n", "swipe soak",
                    r["viewer fps"], r["plain fps"], r["viewer fps"] / r["plain fps"]);
        std::printf("%-34s peak growth %.1f MiB   six pictures %.1f MiB   (within)\n", "swipe soak memory",
                    r["viewer growth MiB"], six);
    }
    // _Exit does not flush the standard streams, so without this the buffered summary could be
    // lost.
    std::fflush(stdout);
    std::_Exit(0);  // the image host's threads are left running
}
