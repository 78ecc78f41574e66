// A token bucket for messages from the network, taken at frame times: at most `rate` a second on average, with up
// to `burst` at once on top of what the last frame's length refilled.
//
// Everything received in one frame was sent over the whole time since the previous frame, so a long frame (a
// stall) brings a bunch that an honest sender spread out. A plain bucket caps its refill at the burst and would
// refuse that bunch; here the cap applies to what was saved before the frame, and the frame's own refill comes on
// top. A sender above `rate` still runs dry: what it saves never exceeds `burst`. The time since the last message
// counts as one frame of at most `longestFrame`, so a sender silent for a minute cannot spend a minute's refill at
// once.
#pragma once

#include <algorithm>

class ReceivedRateLimit {
public:
    static constexpr double kLongestFrame = 2.0;  // seconds; longer stalls than this refill no more

    ReceivedRateLimit(double rate, double burst) : rate(rate), burst(burst), tokens(burst) {}

    // True (and one message counted) when a message received in the frame at time `now` (seconds) is within the
    // limit. Messages of one frame share its `now`.
    bool Take(double now) {
        if (started && now > at) tokens = std::min(burst, tokens) + std::min(now - at, kLongestFrame) * rate;
        if (!started || now > at) at = now;
        started = true;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

    double Rate() const { return rate; }
    double Burst() const { return burst; }

private:
    double rate, burst, tokens;
    double at = 0;
    bool started = false;
};
