/*
 * Gathers one sample per frame in three vectors of equal length and reduces them to medians, a
 * 99th percentile and maxima when asked. A separate function reads the process's peak memory from
 * Linux's /proc.
 */
#include "launch/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

void FrameStats::Add(float frameSeconds, int drawCalls, int uiDrawCalls) {
    ms.push_back(frameSeconds * 1000.0);
    calls.push_back(drawCalls);
    uiCalls.push_back(uiDrawCalls);
}

double FrameStats::Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    q = std::clamp(q, 0.0, 1.0);
    // The rank is rounded up: four values with q = 0.5 give rank 2, index 1, so the median is the
    // lower middle value and not an average.
    size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
    size_t index = rank == 0 ? 0 : rank - 1;
    // This reorders only the by-value copy, so the stored samples stay in frame order.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

FrameSummary FrameStats::Summarise() const {
    FrameSummary s;
    s.frames = static_cast<long long>(ms.size());
    if (ms.empty()) return s;
    s.medianMs = Quantile(ms, 0.5);
    s.p99Ms = Quantile(ms, 0.99);
    s.worstMs = *std::max_element(ms.begin(), ms.end());
    s.medianDrawCalls = static_cast<int>(Quantile(calls, 0.5));
    s.maxDrawCalls = static_cast<int>(*std::max_element(calls.begin(), calls.end()));
    s.medianUiDrawCalls = static_cast<int>(Quantile(uiCalls, 0.5));
    s.maxUiDrawCalls = static_cast<int>(*std::max_element(uiCalls.begin(), uiCalls.end()));
    return s;
}

int64_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) != 0) continue;
        std::istringstream in(line.substr(6));
        long long kb = 0;
        in >> kb;
        return kb * 1024;
    }
    return 0;
}
