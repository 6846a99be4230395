// The benchmarks' common start and the reporter that keeps each run's times, so that main can print
// each result against its reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cg/Text.h"
#include "tests/support/SourceDir.h"

namespace {

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times, cpu;
};

// Prints the machine's core count, pins the fonts as the tests do, and runs the benchmarks through the
// reporter, so that main can print the ratios from its times.
inline void runWithRatios(int* argc, char** argv, RatioReporter& reporter) {
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    cg::setFontConfigFile(td::sourceDir() + "/resources/fonts/fonts.conf");
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace
