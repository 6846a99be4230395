// Parse throughput of the two JSON parsers against cJSON on three generated inputs: (a) a tenant
// list answer of 200 records with Chinese titles, (b) a 2 MB array of coordinate pairs, (c) a
// text-heavy document with many escapes and non-ASCII text. cJSON builds its tree and frees it,
// the same work our parsers do. Prints MB/s per parser and input, the ratios to cJSON and the
// machine's core count.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "bench/ThroughputCollector.h"
#include "json/zjson/ZJsonParser.h"
#include "json/zkjson/JSONDecoder.h"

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

}  // namespace

// "--profile=<parser>/<input>" parses one input 20 times outside the benchmark loop, for a
// profiler such as callgrind (parser: zjson, zk, cjson; input: 0, 1, 2).
int profile(const std::string& spec) {
    auto slash = spec.find('/');
    std::string parser = spec.substr(0, slash);
    const std::string& text = input(std::stoi(spec.substr(slash + 1)));
    JSONDecoder decoder;
    for (int i = 0; i < 20; ++i) {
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
    const std::pair<const char*, Fn> benches[] = {{"ZJsonParser", BM_ZJsonParser},
                                                  {"JSONDecoder", BM_JSONDecoder},
                                                  {"JSONDecoderFresh", BM_JSONDecoderFresh},
                                                  {"cJSON", BM_cJSON}};
    for (auto [name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    ThroughputCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    std::printf("\ncores: %u\n", std::thread::hardware_concurrency());
    std::printf("%-16s %-18s %10s %10s\n", "input", "parser", "MB/s", "x cJSON");
    for (int i = 0; i < 3; ++i) {
        std::string suffix = "/" + std::to_string(i);
        double ref = collector.mbps["cJSON" + suffix];
        std::printf("%-16s (%zu bytes)\n", kInputNames[i], input(i).size());
        for (const char* p : {"ZJsonParser", "JSONDecoder", "JSONDecoderFresh", "cJSON"}) {
            double v = collector.mbps[std::string(p) + suffix];
            std::printf("%-16s %-18s %10.1f %10.2f\n", "", p, v, ref > 0 ? v / ref : 0.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
