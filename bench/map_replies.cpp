// The map engine's reply handling against bare cJSON on the same bytes, in the same run: for the fake map
// service's transit, driving and POI-list answers, the whole road (UTF-8 to GBK conversion, cJSON parse,
// record filling with the step texts, destruction) against cJSON_Parse and cJSON_Delete alone. Prints MB/s
// per input and the ratio to cJSON.
#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ThroughputCollector.h"
#include "engine/base/CVCMMap.h"
#include "engine/base/CVGlobalMan.h"
#include "engine/base/VCodePage.h"
#include "engine/base/VMem.h"
#include "engine/services/CJsonReplyParser.h"
#include "fakes/maprelay/SearchAnswers.h"

using namespace zazengine;

namespace {

struct Input {
    const char* label;
    std::string body;
};

// Built at the first call and kept, so references to the bodies stay valid. The order is fixed:
// the index is the benchmark argument, selects the parser in parseRecord and picks the target in
// main.
const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        {"transit", fakes::search::AnswerBody("transit", "three_plans")},
        {"driving", fakes::search::AnswerBody("car_routes", "driving")},
        {"poi_list", fakes::search::AnswerBody("poi_lists", "list_in_city")},
    };
    return all;
}

// Each record is a temporary that lives until its return expression has been evaluated. The parser
// therefore fills a live object, and the record's creation and destruction both fall within the
// timed loop. Zero counts as failure in BM_Engine.
int parseRecord(int which, const cJSON* root) {
    switch (which) {
        case 0:
            return CJsonReplyParser::ParseTransit(root, std::make_unique<tag_BusRouteRst>().get());
        case 1:
            return CJsonReplyParser::ParseDriving(root, std::make_unique<tag_CarRouteRst>().get());
        default:
            return CJsonReplyParser::ParsePoiList(root, std::make_unique<tag_PoiSearchRst>().get());
    }
}

void BM_Engine(benchmark::State& state) {
    const int which = int(state.range(0));
    const std::string& text = inputs()[size_t(which)].body;
    for (auto _ : state) {
        char* gbk = nullptr;
        int n = VUtf8ToGbk(text.data(), int(text.size()), &gbk);
        cJSON* root = cJSON_ParseWithLength(gbk, size_t(n));
        // A null root short-circuits, so parseRecord is not called with one. SkipWithError does
        // not leave the function, so the tree and the converted text are still released below;
        // cJSON_Delete accepts null.
        if (!root || !parseRecord(which, root)) state.SkipWithError("parse failed");
        cJSON_Delete(root);
        VFree(gbk);
    }
    // Counts the UTF-8 input rather than the converted text, as BM_cJSON does, so that the two
    // rates can be divided.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_cJSON(benchmark::State& state) {
    const std::string& text = inputs()[size_t(state.range(0))].body;
    for (auto _ : state) {
        cJSON* tree = cJSON_ParseWithLength(text.data(), text.size());
        if (!tree) state.SkipWithError("cJSON failed");
        // Keeps the compiler from treating the parsed tree as unused.
        benchmark::DoNotOptimize(tree);
        cJSON_Delete(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
    CVMainGlobalMan man;
    man.Init(nullptr);
    man.m_pCMMap->Load();
    VSetGlobalMan(&man);
    // DenseRange(0, 2) runs each function with 0, 1 and 2, one per entry of inputs(). A further
    // input needs a wider range here and its own case in parseRecord.
    benchmark::RegisterBenchmark("engine", BM_Engine)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("cJSON", BM_cJSON)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    ThroughputCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    std::printf("\n%-10s %8s %12s %12s %10s %8s\n", "input", "bytes", "engine MB/s", "cJSON MB/s", "x cJSON", "target");
    for (size_t i = 0; i < inputs().size(); ++i) {
        std::string arg = std::to_string(i);
        // The keys are the registered name, a slash and the input's index, such as "engine/2" for
        // the POI list.
        double ours = collector.mbps["engine/" + arg];
        double ref = collector.mbps["cJSON/" + arg];
        // 100 MB/s against 400 gives 0.25, or 0.0 if cJSON has no rate. The target is only printed
        // beside the ratio and does not affect the exit code.
        std::printf("%-10s %8zu %12.1f %12.1f %10.2f %8.2f\n", inputs()[i].label, inputs()[i].body.size(), ours, ref,
                    ref > 0 ? ours / ref : 0.0, i == 2 ? 0.4 : 0.25);
    }
    // Clears the global pointer before the manager, a local of main, is destroyed.
    VSetGlobalMan(nullptr);
    return 0;
}
