// A console reporter that also keeps each run's throughput (MB/s, keyed "function/args"), so that main can
// print each result against its reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

class ThroughputCollector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> mbps;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With repetitions, the median stands for the run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && !r.error_occurred)
                mbps[r.run_name.function_name + "/" + r.run_name.args] = it->second.value / 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
