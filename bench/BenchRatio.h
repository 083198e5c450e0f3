// A console reporter that keeps each benchmark's time and prints the ours/reference ratio lines.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Console reporter that also keeps the real time per iteration of every run of every benchmark,
// so that the program can print "ratio <case>: <ours / reference>" lines after the table. The
// benchmarks are run one at a time, many times over: the context and the table header are
// printed once.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Without colours, so that no escape sequence precedes the first ratio line.
    explicit RatioReporter(size_t nameWidth)
        : benchmark::ConsoleReporter(OO_Tabular), nameWidth_(nameWidth) {}

    bool ReportContext(const Context& context) override {
        // A run that finds its benchmarks reports its context first: its errors count again.
        SetErrorStream(&std::cerr);
        if (!printedContext_) {
            printedContext_ = true;
            const bool ok = benchmark::ConsoleReporter::ReportContext(context);
            name_field_width_ = std::max(name_field_width_, nameWidth_);
            return ok;
        }
        if (context.name_field_width > name_field_width_) {
            name_field_width_ = context.name_field_width;
            printed_header_ = false;
        }
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        std::map<std::string, std::pair<double, int>> sums;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.error_occurred == false) {
                auto& sum = sums[run.run_name.function_name];
                sum.first += run.GetAdjustedRealTime();
                ++sum.second;
            }
        }
        // One time per round, the mean of its repetitions when the command line asks for some.
        for (const auto& [name, sum] : sums) times_[name][round] = sum.first / sum.second;
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    // The round that the next runs belong to.
    int round = 0;

    // The time of the benchmark in each round it ran in without an error.
    const std::map<int, double>& Times(const std::string& name) const {
        static const std::map<int, double> none;
        auto it = times_.find(name);
        return it == times_.end() ? none : it->second;
    }

private:
    size_t nameWidth_;
    bool printedContext_ = false;
    std::map<std::string, std::map<int, double>> times_;
};

struct RatioCase {
    const char* name;       // printed case name
    const char* ours;       // benchmark function name of our code
    const char* reference;  // benchmark function name of the reference
};

// The median of the values (the mean of the middle two for an even count); 0 for none.
inline double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Runs the registered benchmarks and prints one ratio line per case.
//
// A loaded machine slows whatever runs while the load lasts, so ours and the reference of every
// case take turns: `rounds` rounds, each running every benchmark named by a case once, one at a
// time, in the order the cases name them (ours, reference, ours, ...). Each round gives one
// ratio per case, ours over the reference of the same round, and the median over the rounds is
// printed. Benchmarks that no case names run once, before the rounds. A --benchmark_filter on
// the command line keeps the cases that it finds in either name, and then only those run.
inline int RunWithRatios(int argc, char** argv, const std::vector<RatioCase>& cases,
                         int rounds = 5) {
    benchmark::Initialize(&argc, argv);
    const std::string filter = benchmark::GetBenchmarkFilter();
    const bool everything = filter.empty() || filter == "." || filter == "all";
    std::vector<RatioCase> kept;
    for (const RatioCase& c : cases) {
        if (everything) {
            kept.push_back(c);
            continue;
        }
        try {
            const std::regex re(filter, std::regex::extended);
            if (std::regex_search(c.ours, re) || std::regex_search(c.reference, re)) {
                kept.push_back(c);
            }
        } catch (const std::regex_error&) {
        }
    }
    // Every named benchmark once per round, in the order of first naming.
    std::vector<std::string> order;
    std::set<std::string> named;
    size_t width = 0;
    for (const RatioCase& c : cases) {
        for (const char* name : {c.ours, c.reference}) {
            // Room for the settings that follow a name ("/min_time:1.000/real_time").
            width = std::max(width, std::strlen(name) + std::strlen("/min_time:1.000/real_time"));
            if (named.insert(name).second &&
                std::find_if(kept.begin(), kept.end(), [&](const RatioCase& k) {
                    return name == std::string(k.ours) || name == std::string(k.reference);
                }) != kept.end()) {
                order.push_back(name);
            }
        }
    }
    // A benchmark's name in a filter: the function name alone or followed by its arguments.
    auto only = [](const std::string& name) { return "^" + name + "(/.*)?$"; };

    RatioReporter reporter(width);
    reporter.round = -1;
    if (everything) {
        std::string others = "-^(";
        for (auto it = named.begin(); it != named.end(); ++it) {
            others += (it == named.begin() ? "" : "|") + *it;
        }
        others += ")(/.*)?$";
        // Most programs have no other benchmark: the complaint that none matched is dropped.
        std::ostringstream dropped;
        reporter.SetErrorStream(&dropped);
        benchmark::RunSpecifiedBenchmarks(&reporter, named.empty() ? std::string(".") : others);
        reporter.SetErrorStream(&std::cerr);
    }
    for (int round = 0; round < rounds; ++round) {
        reporter.round = round;
        for (const std::string& name : order)
            benchmark::RunSpecifiedBenchmarks(&reporter, only(name));
    }
    benchmark::Shutdown();
    for (const RatioCase& c : kept) {
        const std::map<int, double>& ref = reporter.Times(c.reference);
        // A benchmark named by several cases ran once per round all the same.
        std::vector<double> ratios;
        for (const auto& [round, ours] : reporter.Times(c.ours)) {
            const auto it = ref.find(round);
            if (round >= 0 && it != ref.end() && ours > 0.0 && it->second > 0.0) {
                ratios.push_back(ours / it->second);
            }
        }
        if (!ratios.empty()) std::printf("ratio %s: %.3f\n", c.name, MedianOf(ratios));
    }
    return 0;
}
