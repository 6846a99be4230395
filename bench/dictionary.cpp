// Building and looking up a 10,000-entry dictionary of string keys: ns::MutableDictionary against
// std::unordered_map<std::string, Id> doing the same work (the map owns copies of the keys, as our
// dictionary owns key objects).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "platform/ns/Foundation.h"

namespace {

// Times filling a dictionary and finding its keys, through ns::MutableDictionary and through
// std::unordered_map. keys() and value() give both sides the same strings and one shared value, so
// the containers are what differs. The lookup benchmarks fill their container before the timed
// loop. main runs everything through RatioReporter and prints the build ratio from the times it
// kept.
constexpr int kEntries = 10000;

const std::vector<std::string>& keys() {
    static const std::vector<std::string> k = [] {
        std::vector<std::string> v;
        // 100003 is prime and larger than kEntries, so multiplying by 7919 scatters the numbers
        // without repeating one: i = 13 gives 102947 % 100003 = 2944, hence record_2944_title.
        for (int i = 0; i < kEntries; ++i) v.push_back("record_" + std::to_string(i * 7919 % 100003) + "_title");
        return v;
    }();
    return k;
}

const ns::Id& value() {
    static const ns::Id v = ns::num(1);
    return v;
}

void BM_NsDictionaryBuild(benchmark::State& state) {
    for (auto _ : state) {
        auto d = ns::MutableDictionary::dictionary();
        for (const auto& k : keys()) d->setObject(value(), k);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdUnorderedMapBuild(benchmark::State& state) {
    for (auto _ : state) {
        // No reserve, so growing the table is timed, as is destroying the map at the end of each
        // iteration.
        std::unordered_map<std::string, ns::Id> m;
        for (const auto& k : keys()) m.emplace(k, value());
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_NsDictionaryLookup(benchmark::State& state) {
    auto d = ns::MutableDictionary::dictionary();
    for (const auto& k : keys()) d->setObject(value(), k);
    for (auto _ : state) {
        for (const auto& k : keys()) benchmark::DoNotOptimize(d->objectForStringKey(k));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_NsDictionaryLookupByKeyObject(benchmark::State& state) {
    auto d = ns::MutableDictionary::dictionary();
    // Key objects are made up front, so the timed loop leaves out the cost of turning a
    // std::string into a key.
    std::vector<ns::Id> keyObjects;
    for (const auto& k : keys()) {
        keyObjects.push_back(ns::str(k));
        d->setObject(value(), keyObjects.back());
    }
    for (auto _ : state) {
        for (const auto& k : keyObjects) benchmark::DoNotOptimize(d->objectForKey(k));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdUnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<std::string, ns::Id> m;
    for (const auto& k : keys()) m.emplace(k, value());
    for (auto _ : state) {
        for (const auto& k : keys()) benchmark::DoNotOptimize(m.find(k));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

}  // namespace

BENCHMARK(BM_NsDictionaryBuild);
BENCHMARK(BM_StdUnorderedMapBuild);
BENCHMARK(BM_NsDictionaryLookup);
BENCHMARK(BM_NsDictionaryLookupByKeyObject);
BENCHMARK(BM_StdUnorderedMapLookup);

int main(int argc, char** argv) {
    RatioReporter reporter;
    runWithRatios(&argc, argv, reporter);
    auto ours = reporter.times.find("BM_NsDictionaryBuild");
    auto reference = reporter.times.find("BM_StdUnorderedMapBuild");
    // Needs both builds to have run and a non-zero divisor; find() leaves times unchanged where an
    // index would insert a zero.
    if (ours != reporter.times.end() && reference != reporter.times.end() && reference->second > 0)
        std::printf("dictionary build: ratio %.2f (target <= 3)\n", ours->second / reference->second);
    benchmark::Shutdown();
    return 0;
}
