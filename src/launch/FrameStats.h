// Frame times and draw calls of a run, summarised as the demo prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FrameSummary {
    long long frames = 0;
    double medianMs = 0, p99Ms = 0, worstMs = 0;
    int medianDrawCalls = 0, maxDrawCalls = 0;
    int medianUiDrawCalls = 0, maxUiDrawCalls = 0;  // the interface's share of the draw calls
};

class FrameStats {
public:
    void Add(float frameSeconds, int drawCalls, int uiDrawCalls = 0);
    FrameSummary Summarise() const;
    // The q-th quantile (0..1) by the nearest-rank rule; 0 for no values.
    static double Quantile(std::vector<double> values, double q);

private:
    std::vector<double> ms;
    std::vector<double> calls;
    std::vector<double> uiCalls;
};

// Peak resident memory of this process in bytes (0 where the system does not say).
int64_t PeakResidentBytes();
