// Throughput of the two JSON codecs against cJSON on three generated inputs: (a) a tenant list
// answer of 200 records with Chinese titles, (b) a 2 MB array of coordinate pairs, (c) a text-heavy
// document with many escapes and non-ASCII text. Parsing: cJSON builds its tree and frees it, the
// same work our parsers do. Writing: each writer writes the tree its own codec parsed from the same
// input, against cJSON_PrintUnformatted; every writer's MB/s counts the input's size, so that the
// ratios are ratios of time. RapidJSON (default flags, tree built and freed) is a further reference
// in both directions. Also prints the peak heap in use while each parser reads (b) and keeps the
// result, against cJSON's. Prints MB/s per codec and input, the ratios and the machine's core count.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#ifdef TD_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

#include "bench/ThroughputCollector.h"
#include "json/zjson/ZJsonParser.h"
#include "json/zjson/ZJsonWriter.h"
#include "json/zkjson/JSONDecoder.h"
#include "json/zkjson/ZKSerializer.h"
#include "platform/ns/SmallObjectPool.h"

// The heap in use and its peak, counted by wrapping the C allocator (what operator new, cJSON and
// RapidJSON all end in), plus the blocks this thread holds from the platform's small-object pool
// (whose slabs come from the C allocator too: a slab carved during a measurement counts twice, so
// the figure errs high). Not under the sanitizers, which wrap the allocator themselves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TD_COUNT_HEAP 1
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}
namespace heap {
bool counting = false;
long long inUse = 0, peak = 0, poolBase = 0;
inline void sample() {
    long long now = inUse + ns::SmallObjectPool::threadBytesInUse() - poolBase;
    if (now > peak) peak = now;
}
inline void added(void* p) {
    if (!counting || !p) return;
    inUse += static_cast<long long>(malloc_usable_size(p));
    sample();
}
inline void removed(void* p) {
    if (counting && p) inUse -= static_cast<long long>(malloc_usable_size(p));
}
}  // namespace heap
extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    heap::added(p);
    return p;
}
void* calloc(size_t n, size_t size) {
    void* p = __libc_calloc(n, size);
    heap::added(p);
    return p;
}
void* realloc(void* old, size_t n) {
    heap::removed(old);
    void* p = __libc_realloc(old, n);
    heap::added(p ? p : n ? old : nullptr);  // a failed realloc keeps the old block
    return p;
}
void free(void* p) {
    heap::removed(p);
    __libc_free(p);
}
}
#endif

namespace {

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

const char* kWords[] = {"钢材", "供应", "优质", "螺纹钢",   "求购",   "二手", "挖掘机", "江苏",
                        "南京", "建材", "批发", "不锈钢板", "茶叶",   "礼盒", "农产品", "红富士",
                        "苹果", "机械", "设备", "配件",     "纺织品", "服装", "辅料",   "有限公司"};

std::string words(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    return s;
}

std::string tenantList() {
    std::mt19937 rng(1);
    std::string out = R"({"result":"success","totalcount":4821,"supplyList":[)";
    for (int i = 0; i < 200; ++i) {
        if (i) out += ",";
        char price[32];
        std::snprintf(price, sizeof price, "%.2f", (rng() % 10000000) / 100.0);
        out += R"({"id":)" + std::to_string(100000 + i) + R"(,"title":")" + words(rng, 6) + R"(","summary":")" +
               words(rng, 50) + R"(","price":)" + price +
               R"(,"unit":"吨","province":"江苏","city":"南京","company":")" + words(rng, 3) +
               R"(有限公司","tel":"025-8)" + std::to_string(1000000 + i) +
               R"(","image":"http://img.tenant.example/upload/2014/12/)" + std::to_string(i) +
               R"(.jpg","modifytime":)" + std::to_string(1418000000 + i * 37) + R"(,"createtime":)" +
               std::to_string(1417000000 + i) + R"(,"hot":)" + (i % 3 ? "false" : "true") + R"(,"categoryid":)" +
               std::to_string(i % 12) + R"(,"memberid":)" + std::to_string(5000 + i % 40) + "}";
    }
    return out + "]}";
}

std::string coordinates() {
    std::mt19937 rng(2);
    std::string out = "[";
    char buf[64];
    while (out.size() < 2 * 1024 * 1024) {
        if (out.size() > 1) out += ",";
        std::snprintf(buf, sizeof buf, "[%.6f,%.6f]", 73 + (rng() % 62000000) / 1e6, 18 + (rng() % 35000000) / 1e6);
        out += buf;
    }
    return out + "]";
}

std::string textHeavy() {
    std::mt19937 rng(3);
    std::string out = R"({"articles":[)";
    int i = 0;
    while (out.size() < 600 * 1024) {
        if (i) out += ",";
        std::string body;
        for (int p = 0; p < 8; ++p) body += words(rng, 12) + "。\"引用\"\t\\路径\\" + words(rng, 6) + "\n";
        out += R"({"id":)" + std::to_string(i) + R"(,"title":")" + escaped(words(rng, 5)) + R"(","body":")" +
               escaped(body) + R"(","note":"\u4e2d\u6587\u6807\u9898 \ud83d\ude00 caf\u00e9"})";
        ++i;
    }
    return out + "]}";
}

const std::string& input(int which) {
    static const std::string inputs[3] = {tenantList(), coordinates(), textHeavy()};
    return inputs[which];
}

const char* kInputNames[3] = {"a_tenant_list", "b_coordinates", "c_text_heavy"};

void BM_ZJsonParser(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ZJsonParser parser;
        ns::Id v = parser.objectWithString(text);
        if (!v) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JSONDecoder(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    JSONDecoder decoder;
    for (auto _ : state) {
        ns::Id v = decoder.objectWithUTF8String(text.data(), text.size());
        if (!v) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// As the decoding categories do it: a new decoder (and so a cold atom cache) per call.
void BM_JSONDecoderFresh(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        JSONDecoder decoder;
        ns::Id v = decoder.objectWithUTF8String(text.data(), text.size());
        if (!v) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_cJSON(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cJSON* tree = cJSON_ParseWithLength(text.data(), text.size());
        if (!tree) state.SkipWithError("cJSON failed");
        benchmark::DoNotOptimize(tree);
        cJSON_Delete(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Writing: each writer over the tree its own codec made from the input.
void BM_ZJsonWriter(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    ns::Id tree = ZJsonParser().objectWithString(text);
    for (auto _ : state) {
        ZJsonWriter writer;
        auto out = writer.stringWithObject(tree);
        if (!out) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ZKSerializer(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    ns::Id tree = JSONDecoder().objectWithUTF8String(text.data(), text.size());
    for (auto _ : state) {
        ns::Id out = ZKSerializer::serializeObject(tree, 0, 9, {}, nullptr, {}, nullptr);  // data, container
        if (!out) state.SkipWithError("write failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_cJSONPrint(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    cJSON* tree = cJSON_ParseWithLength(text.data(), text.size());
    for (auto _ : state) {
        char* out = cJSON_PrintUnformatted(tree);
        if (!out) state.SkipWithError("cJSON failed");
        benchmark::DoNotOptimize(out);
        cJSON_free(out);
    }
    cJSON_Delete(tree);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#ifdef TD_HAVE_RAPIDJSON
void BM_RapidJSON(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("RapidJSON failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RapidJSONWrite(benchmark::State& state) {
    const std::string& text = input(static_cast<int>(state.range(0)));
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
#endif

// Counts the heap in use now towards the peak: pool blocks are taken without a call to the allocator.
void heapSample() {
#ifdef TD_COUNT_HEAP
    if (heap::counting) heap::sample();
#endif
}

// The peak heap in use while one parser reads (b) and keeps the result, in bytes; -1 when not counted.
template <class Parse>
long long peakHeap(Parse parse) {
#ifdef TD_COUNT_HEAP
    heap::inUse = heap::peak = 0;
    heap::poolBase = ns::SmallObjectPool::threadBytesInUse();
    heap::counting = true;
    parse();
    heap::counting = false;
    return heap::peak;
#else
    (void)parse;
    return -1;
#endif
}

}  // namespace

// "--profile=<parser>/<input>[/<times>]" parses one input 20 (or the given number of) times
// outside the benchmark loop, for a profiler such as callgrind or perf (parser: zjson, zk, cjson;
// input: 0, 1, 2).
int profile(const std::string& spec) {
    auto slash = spec.find('/');
    std::string parser = spec.substr(0, slash);
    const std::string& text = input(std::stoi(spec.substr(slash + 1)));
    auto second = spec.find('/', slash + 1);
    int times = second == std::string::npos ? 20 : std::stoi(spec.substr(second + 1));
    JSONDecoder decoder;
    for (int i = 0; i < times; ++i) {
        if (parser == "zjson")
            benchmark::DoNotOptimize(ZJsonParser().objectWithString(text));
        else if (parser == "zk")
            benchmark::DoNotOptimize(decoder.objectWithUTF8String(text.data(), text.size()));
        else
            cJSON_Delete(cJSON_ParseWithLength(text.data(), text.size()));
    }
    return 0;
}

int main(int argc, char** argv) {
    for (int i = 0; i < 3; ++i) input(i);
    if (argc > 1 && std::string(argv[1]).rfind("--profile=", 0) == 0) return profile(argv[1] + 10);
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benches[] = {
        {"ZJsonParser", BM_ZJsonParser},
        {"JSONDecoder", BM_JSONDecoder},
        {"JSONDecoderFresh", BM_JSONDecoderFresh},
        {"cJSON", BM_cJSON},
        {"ZJsonWriter", BM_ZJsonWriter},
        {"ZKSerializer", BM_ZKSerializer},
        {"cJSONPrint", BM_cJSONPrint},
#ifdef TD_HAVE_RAPIDJSON
        {"RapidJSON", BM_RapidJSON},
        {"RapidJSONWrite", BM_RapidJSONWrite},
#endif
    };
    for (auto [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    ThroughputCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // Each row: a codec, its reference, and RapidJSON in the same direction.
    struct Row {
        const char* name;
        const char* reference;
        const char* rapid;
    } rows[] = {{"ZJsonParser", "cJSON", "RapidJSON"},
                {"JSONDecoder", "cJSON", "RapidJSON"},
                {"JSONDecoderFresh", "cJSON", "RapidJSON"},
                {"cJSON", "cJSON", "RapidJSON"},
                {"RapidJSON", "cJSON", "RapidJSON"},
                {"ZJsonWriter", "cJSONPrint", "RapidJSONWrite"},
                {"ZKSerializer", "cJSONPrint", "RapidJSONWrite"},
                {"cJSONPrint", "cJSONPrint", "RapidJSONWrite"},
                {"RapidJSONWrite", "cJSONPrint", "RapidJSONWrite"}};
    std::printf("\ncores: %u\n", std::thread::hardware_concurrency());
    std::printf("%-16s %-18s %10s %10s %12s\n", "input", "codec", "MB/s", "x cJSON", "x RapidJSON");
    for (int i = 0; i < 3; ++i) {
        std::string suffix = "/" + std::to_string(i);
        std::printf("%-16s (%zu bytes)\n", kInputNames[i], input(i).size());
        for (const Row& r : rows) {
            double v = collector.mbps[std::string(r.name) + suffix];
            double ref = collector.mbps[std::string(r.reference) + suffix];
            double rapid = collector.mbps[std::string(r.rapid) + suffix];
            if (v <= 0) continue;
            std::printf("%-16s %-18s %10.1f %10.2f %12.2f\n", "", r.name, v, ref > 0 ? v / ref : 0.0,
                        rapid > 0 ? v / rapid : 0.0);
        }
    }

    // Peak heap while reading (b) and holding the result.
    const std::string& b = input(1);
    long long cjsonPeak = peakHeap([&] {
        cJSON* tree = cJSON_ParseWithLength(b.data(), b.size());
        heapSample();
        cJSON_Delete(tree);
    });
    struct Memory {
        const char* name;
        long long peak;
    } memory[] = {
        {"ZJsonParser", peakHeap([&] {
             ns::Id tree = ZJsonParser().objectWithString(b);
             heapSample();
         })},
        {"JSONDecoder", peakHeap([&] {
             ns::Id tree = JSONDecoder().objectWithUTF8String(b.data(), b.size());
             heapSample();
         })},
        {"cJSON", cjsonPeak},
#ifdef TD_HAVE_RAPIDJSON
        {"RapidJSON", peakHeap([&] {
             rapidjson::Document doc;
             doc.Parse(b.data(), b.size());
             heapSample();
         })},
#endif
    };
    std::printf("\npeak heap reading %s (%zu bytes)\n", kInputNames[1], b.size());
    for (const Memory& m : memory) {
        if (m.peak < 0)
            std::printf("%-18s %12s\n", m.name, "not counted");
        else
            std::printf("%-18s %12.1f MB %8.2f x cJSON\n", m.name, m.peak / 1e6,
                        cjsonPeak > 0 ? static_cast<double>(m.peak) / static_cast<double>(cjsonPeak) : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
