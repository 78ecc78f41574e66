// A token bucket: on average at most `rate` events a second, with up to `burst` at once.
#pragma once

#include <algorithm>

class RateLimit {
public:
    RateLimit(double rate, double burst) : rate(rate), burst(burst), tokens(burst) {}

    // True (and one event counted) when an event at time `now` (seconds) is within the limit.
    bool Take(double now) {
        if (started && now > at) tokens = std::min(burst, tokens + (now - at) * rate);
        if (!started || now > at) at = now;
        started = true;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

private:
    double rate, burst, tokens;
    double at = 0;
    bool started = false;
};
