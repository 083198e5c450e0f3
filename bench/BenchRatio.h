// A console reporter that keeps each benchmark's time and prints the ours/reference ratio lines.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Console reporter that also keeps the real time per iteration of every benchmark, so that the
// program can print "ratio <case>: <ours / reference>" lines after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colours, so that no escape sequence precedes the first ratio line.
    RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.error_occurred == false) {
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    double Time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

struct RatioCase {
    const char* name;       // printed case name
    const char* ours;       // benchmark function name of our code
    const char* reference;  // benchmark function name of the reference
};

// Runs all registered benchmarks and prints one ratio line per case.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioCase>& cases) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const RatioCase& c : cases) {
        const double ours = reporter.Time(c.ours);
        const double ref = reporter.Time(c.reference);
        if (ours > 0.0 && ref > 0.0) {
            std::printf("ratio %s: %.3f\n", c.name, ours / ref);
        }
    }
    return 0;
}
