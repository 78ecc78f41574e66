// Which frames put this peer's messages on the wire: a fixed network rate instead of every frame, so a frame's
// messages share datagrams with those of the frames before it.
#pragma once

class NetworkTick {
public:
    // 20 a second, the rate poses already went at: at 60 frames a second every third frame sends, a shot or a
    // change waits at most two frames (33 ms) before it leaves, and a peer puts a third of the datagrams on the wire.
    static constexpr double kDefaultRate = 20;

    explicit NetworkTick(double rate = kDefaultRate) { SetRate(rate); }

    // Sends a second; clamped to 1..240.
    void SetRate(double rate);
    double Rate() const { return rate; }
    double Period() const { return 1.0 / rate; }

    // At the start of each frame, with the frame's time in seconds: decides whether this frame's end sends.
    void BeginFrame(double now);
    bool SendsThisFrame() const { return sends; }
    // This frame's end sends whatever the tick says (a connection request should not wait); the cadence stays.
    void SendThisFrame() { sends = true; }
    // The next frame that begins at or after BeginFrame's time plus one period sends; the first frame always does.
    void Restart() { started = false; }

private:
    double rate = kDefaultRate;
    double due = 0;
    bool started = false;
    bool sends = false;
};
