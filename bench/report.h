#pragma once
// What every part of the benchmark reports: a figure against its limit. Each result goes to
// standard output and, when BENCH_SUMMARY names a file, as one row into it for the closing table.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

enum class Bound { AtMost, AtLeast, None };

// One measurement: the figure and the limit in the same unit, and figure / limit. The target
// holds when that ratio is at most 1 (AtMost) or at least 1 (AtLeast); None: a figure with a
// yardstick but no target.
inline void Result(const std::string& what, double figure, double limit, const std::string& unit, Bound bound,
                   const std::string& note = {})
{
    const double ratio = limit != 0 ? figure / limit : 0;
    const char* verdict = bound == Bound::None         ? "-"
                          : (bound == Bound::AtMost ? ratio <= 1.0 : ratio >= 1.0) ? "met"
                                                                                   : "MISSED";
    const char* sign = bound == Bound::AtMost ? "<= " : bound == Bound::AtLeast ? ">= " : "vs ";
    // Four significant digits, whole numbers from 10,000 on (never an exponent).
    const char* format = std::max(std::fabs(figure), std::fabs(limit)) >= 1e4 ? "%s%.0f%s%s" : "%s%.4g%s%s";
    char fig[48], lim[48];
    std::snprintf(fig, sizeof fig, format, "", figure, unit.empty() ? "" : " ", unit.c_str());
    std::snprintf(lim, sizeof lim, format, sign, limit, unit.empty() ? "" : " ", unit.c_str());
    std::printf("  => %s: %s, limit %s, ratio %.3f, %s%s%s\n", what.c_str(), fig, lim, ratio, verdict,
                note.empty() ? "" : "; ", note.c_str());
    std::fflush(stdout);
    if (const char* file = std::getenv("BENCH_SUMMARY"); file && *file) {
        if (std::FILE* f = std::fopen(file, "a")) {
            std::fprintf(f, "%s\t%s\t%s\t%.3f\t%s\t%s\n", what.c_str(), fig, lim, ratio, verdict, note.c_str());
            std::fclose(f);
        }
    }
}

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The spread of repeated runs: the least, the median and the greatest.
struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread SpreadOf(const std::vector<double>& v)
{
    if (v.empty()) return {};
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return {*lo, Median(v), *hi};
}

// "65.0 ms (58.1-90.2)": the median and, in brackets, the least and the greatest.
inline std::string SpreadText(const Spread& s, const char* unit, int decimals = 1)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.*f%s%s (%.*f-%.*f)", decimals, s.median, *unit ? " " : "", unit, decimals,
                  s.min, decimals, s.max);
    return text;
}

inline double SecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    int n = std::atoi(v);
    return n > 0 ? n : fallback;
}

}  // namespace bench
