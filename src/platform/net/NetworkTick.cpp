#include "platform/net/NetworkTick.h"

#include <algorithm>

void NetworkTick::SetRate(double r) { rate = std::clamp(r, 1.0, 240.0); }

void NetworkTick::BeginFrame(double now) {
    // A frame within a quarter period of the due time sends: frame times are sums of float steps and would
    // otherwise miss their tick by a rounding error and slip a whole frame.
    const double period = Period();
    sends = !started || now >= due - 0.25 * period;
    if (!sends) return;
    // Keep the cadence of the rate while frames keep up; after a stall start again from now rather than sending
    // on every frame to catch up.
    due = started && now - due < period ? due + period : now + period;
    started = true;
}
