#pragma once

// Clocks and the median shared by the start-up benchmarks: the process's CPU
// time (every thread of it), a steady wall clock, both in seconds, and the
// median of a set of measurements (0 for none).

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace vantor::bench
{

inline double processSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;

    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace vantor::bench
