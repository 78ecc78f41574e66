// Synthesises the game's sound effects as 16-bit mono WAV: `soundgen <content dir>` writes <content>/sounds/.
//
// Sections: noise and filters · building blocks (modes, thumps, grains, clicks) · finishing and loops ·
// weapons · breaking materials · effects · body, UI and vehicles · output and main.
// Everything is seeded, so a run writes the same bytes every time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kLn1000 = 6.90775528f;  // a t60 decay falls by this many e-folds

using Buffer = std::vector<float>;

int SamplesOf(float seconds) { return static_cast<int>(std::lround(seconds * kRate)); }
float TimeOf(int i) { return static_cast<float>(i) / kRate; }

// --- noise and filters --------------------------------------------------------------------------------------

// xorshift64*: our own generator, so output does not depend on the standard library's distributions.
class Rng {
public:
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint32_t Next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return static_cast<uint32_t>((s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    float Uniform() { return static_cast<float>(Next() >> 8) / static_cast<float>(1u << 24); }  // [0, 1)
    float Bipolar() { return Uniform() * 2 - 1; }
    float Range(float a, float b) { return a + (b - a) * Uniform(); }

private:
    uint64_t s;
};

// RBJ cookbook biquad; Tune keeps the state so a sweeping filter stays smooth.
class Biquad {
public:
    enum Type { LowPass, HighPass, BandPass };
    Biquad() = default;
    Biquad(Type type, float freq, float q) { Tune(type, freq, q); }

    void Tune(Type type, float freq, float q) {
        freq = std::clamp(freq, 10.0f, kRate * 0.45f);
        float w = kTwoPi * freq / kRate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        float a0 = 1 + alpha;
        switch (type) {
            case LowPass: b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = b0; break;
            case HighPass: b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = b0; break;
            case BandPass: b0 = alpha; b1 = 0; b2 = -alpha; break;  // 0 dB at the centre
        }
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 = -2 * cw / a0;
        a2 = (1 - alpha) / a0;
    }
    float operator()(float x) {
        float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

private:
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
};

// Exponential glide from a to b with time constant tau.
float Glide(float t, float a, float b, float tau) { return b + (a - b) * std::exp(-t / tau); }

// Linear attack to 1, then a fall of 60 dB over t60.
float AttackDecay(float t, float attack, float t60) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-kLn1000 * (t - attack) / t60);
}

// White noise through `filter(x, t)`, scaled to an RMS of 0.3 before any envelope so callers mix by amplitude.
Buffer Noise(float seconds, Rng& rng, const std::function<float(float, float)>& filter) {
    Buffer b(static_cast<size_t>(SamplesOf(seconds)));
    double sum = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = filter(rng.Bipolar(), TimeOf(static_cast<int>(i)));
        sum += static_cast<double>(b[i]) * b[i];
    }
    float rms = b.empty() ? 0 : static_cast<float>(std::sqrt(sum / static_cast<double>(b.size())));
    if (rms > 1e-9f)
        for (float& v : b) v *= 0.3f / rms;
    return b;
}

// Smoothly wandering control signal in about 0..1 (flicker, roughness): low-passed noise.
Buffer Wander(float seconds, Rng& rng, float rateHz) {
    Biquad a(Biquad::LowPass, rateHz, 0.7f), b(Biquad::LowPass, rateHz, 0.7f);
    Buffer w = Noise(seconds, rng, [&](float x, float) { return b(a(x)); });
    for (float& v : w) v = std::clamp(0.5f + v * 1.2f, 0.0f, 1.0f);
    return w;
}

// Adds `src` times `gain` to `dst` from `start` seconds, shaped by env(t) with t measured from `start`.
void Mix(Buffer& dst, const Buffer& src, float start, float gain, const std::function<float(float)>& env) {
    int at = SamplesOf(start);
    for (size_t i = 0; i < src.size(); ++i) {
        size_t j = static_cast<size_t>(at) + i;
        if (j >= dst.size()) break;
        dst[j] += src[i] * gain * env(TimeOf(static_cast<int>(i)));
    }
}

// Filtered noise burst with an attack/decay envelope.
void AddNoise(Buffer& dst, float start, float seconds, Rng& rng, float gain, float attack, float t60,
              const std::function<float(float, float)>& filter) {
    Mix(dst, Noise(seconds, rng, filter), start, gain, [=](float t) { return AttackDecay(t, attack, t60); });
}

std::function<float(float, float)> LowPassed(float f, int poles = 2) {
    std::vector<Biquad> chain(static_cast<size_t>((poles + 1) / 2), Biquad(Biquad::LowPass, f, 0.707f));
    return [chain](float x, float) mutable {
        for (auto& bq : chain) x = bq(x);
        return x;
    };
}
std::function<float(float, float)> HighPassed(float f, int poles = 2) {
    std::vector<Biquad> chain(static_cast<size_t>((poles + 1) / 2), Biquad(Biquad::HighPass, f, 0.707f));
    return [chain](float x, float) mutable {
        for (auto& bq : chain) x = bq(x);
        return x;
    };
}
std::function<float(float, float)> BandPassed(float f, float q) {
    Biquad bq(Biquad::BandPass, f, q);
    return [bq](float x, float) mutable { return bq(x); };
}
std::function<float(float, float)> Between(float lo, float hi) {
    Biquad h(Biquad::HighPass, lo, 0.707f), l(Biquad::LowPass, hi, 0.707f);
    return [h, l](float x, float) mutable { return l(h(x)); };
}

// --- building blocks -----------------------------------------------------------------------------------------

// A decaying sine partial: one mode of a struck object.
void AddMode(Buffer& dst, float start, float freq, float amp, float t60, float phase = 0) {
    int at = SamplesOf(start);
    int n = std::min(static_cast<int>(dst.size()) - at, SamplesOf(t60 * 1.2f));
    for (int i = 0; i < n; ++i) {
        float t = TimeOf(i);
        // A 0.5 ms onset keeps a non-zero phase from clicking.
        float onset = std::min(1.0f, t / 0.0005f);
        float ring = std::exp(-kLn1000 * t / t60) * std::sin(kTwoPi * freq * t + phase);
        dst[static_cast<size_t>(at + i)] += amp * onset * ring;
    }
}

// A set of partials at freq * ratios[k], higher ones quieter and shorter; `detune` adds a beating twin.
void AddStrike(Buffer& dst, float start, Rng& rng, float freq, const std::vector<float>& ratios, float amp, float t60,
               float detune = 0) {
    for (size_t k = 0; k < ratios.size(); ++k) {
        float f = freq * ratios[k];
        if (f > kRate * 0.45f) continue;
        float a = amp / (1 + 0.45f * static_cast<float>(k)) * rng.Range(0.7f, 1.0f);
        float d = t60 / (1 + 0.35f * static_cast<float>(k));
        AddMode(dst, start, f, a, d, rng.Range(0, kTwoPi));
        if (detune > 0) AddMode(dst, start, f * (1 + detune), a * 0.5f, d, rng.Range(0, kTwoPi));
    }
}

// A low sine whose pitch drops from f0 to f1: the body of a thud or a boom.
void AddThump(Buffer& dst, float start, float f0, float f1, float glide, float amp, float t60) {
    int at = SamplesOf(start);
    int n = std::min(static_cast<int>(dst.size()) - at, SamplesOf(t60 * 1.2f));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        float t = TimeOf(i);
        phase += kTwoPi * Glide(t, f0, f1, glide) / kRate;
        float env = std::min(1.0f, t / 0.001f) * std::exp(-kLn1000 * t / t60);
        dst[static_cast<size_t>(at + i)] += amp * env * static_cast<float>(std::sin(phase));
    }
}

// One short band-limited grain: a crackle, a grit particle, a splinter.
void AddGrain(Buffer& dst, float start, Rng& rng, float freq, float q, float amp, float tau) {
    Biquad bq(Biquad::BandPass, freq, q);
    int at = SamplesOf(start);
    int n = std::min(static_cast<int>(dst.size()) - at, SamplesOf(tau * 8 + 0.01f));
    for (int i = 0; i < n; ++i) {
        float t = TimeOf(i);
        float x = rng.Bipolar() * std::exp(-t / tau);
        // The band-pass leaves little of the grain's level; the factor brings it back near `amp`.
        dst[static_cast<size_t>(at + i)] += amp * 2.5f * bq(x);
    }
}

// Grains scattered over `seconds`, thinning out with time: falling rubble, splinters, crackling.
void AddCrackle(Buffer& dst, float start, float seconds, Rng& rng, float perSecond, float lo, float hi, float amp,
                float tauLo = 0.0004f, float tauHi = 0.002f) {
    int count = static_cast<int>(perSecond * seconds);
    for (int k = 0; k < count; ++k) {
        float u = rng.Uniform();
        float t = seconds * u * u;  // denser early
        float fade = 1 - t / seconds;
        float f = lo * std::pow(hi / lo, rng.Uniform());
        float a = amp * fade * std::pow(rng.Uniform(), 1.5f);
        AddGrain(dst, start + t, rng, f, 2.5f, a, rng.Range(tauLo, tauHi));
    }
}

// A small hard mechanism click: a noise tick plus a few short partials.
void AddClick(Buffer& dst, float start, Rng& rng, float freq, float amp) {
    AddGrain(dst, start, rng, freq * 1.5f, 1.5f, amp, 0.0006f);
    AddStrike(dst, start, rng, freq, {1.0f, 1.73f, 2.41f, 3.3f}, amp * 0.5f, 0.035f);
}

// A glass shard's ring: two or three high inharmonic partials.
void AddTinkle(Buffer& dst, float start, Rng& rng, float lo, float hi, float amp, float t60) {
    float f = lo * std::pow(hi / lo, rng.Uniform());
    AddStrike(dst, start, rng, f, {1.0f, rng.Range(2.2f, 2.45f), rng.Range(3.9f, 4.4f)}, amp, t60, 0.002f);
}

// --- finishing and loops -----------------------------------------------------------------------------------

void Normalise(Buffer& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    if (m > 1e-9f)
        for (float& v : b) v *= peak / m;
}

// Soft clipping for loud reports: more body for the same peak, and the grit of an overloaded microphone.
void Saturate(Buffer& b, float drive) {
    Normalise(b, 1);
    float k = std::tanh(drive);
    for (float& v : b) v = std::tanh(drive * v) / k;
}

// One-shots: no DC, no click at either end, a fixed peak.
void Finish(Buffer& b, float peak) {
    float prevX = 0, prevY = 0;
    const float r = 1 - kTwoPi * 15.0f / kRate;  // 15 Hz DC blocker
    for (float& v : b) {
        float y = v - prevX + r * prevY;
        prevX = v;
        prevY = y;
        v = y;
    }
    // Drop a tail that has fallen below -60 dB: silence costs bytes and holds a pooled source for nothing.
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    size_t last = b.size();
    while (last > 0 && std::fabs(b[last - 1]) < m * 0.001f) --last;
    size_t keep = std::max(static_cast<size_t>(SamplesOf(0.1f)), last + static_cast<size_t>(SamplesOf(0.03f)));
    if (keep < b.size()) b.resize(keep);
    int in = std::min<int>(SamplesOf(0.0003f), static_cast<int>(b.size()));
    for (int i = 0; i < in; ++i) b[static_cast<size_t>(i)] *= static_cast<float>(i) / static_cast<float>(in);
    int out = std::min<int>(SamplesOf(0.02f), static_cast<int>(b.size()) / 4);
    for (int i = 0; i < out; ++i) {
        float w = 0.5f + 0.5f * std::cos(kPi * static_cast<float>(i + 1) / static_cast<float>(out));
        b[b.size() - static_cast<size_t>(out) + static_cast<size_t>(i)] *= w;
    }
    Normalise(b, peak);
}

// Loops: `src` holds warm-up, then `loopSeconds`, then `fadeSeconds` more. The extra is crossfaded into the head
// so the end runs on into the start; then the loop is rotated to begin at a quiet upward zero crossing.
// Periodic material whose periods fit the loop exactly wants a linear crossfade; noise an equal-power one.
Buffer MakeLoop(const Buffer& src, float warmSeconds, float loopSeconds, float fadeSeconds, bool equalPower,
                float peak) {
    size_t warm = static_cast<size_t>(SamplesOf(warmSeconds)), n = static_cast<size_t>(SamplesOf(loopSeconds));
    size_t fade = static_cast<size_t>(SamplesOf(fadeSeconds));
    if (fade > n || src.size() < warm + n + fade) return {};  // main reports the empty sound
    Buffer loop(n);
    for (size_t i = 0; i < n; ++i) {
        float v = src[warm + i];
        if (i < fade) {
            float w = static_cast<float>(i) / static_cast<float>(fade);
            float gin = equalPower ? std::sin(w * kPi / 2) : w, gout = equalPower ? std::cos(w * kPi / 2) : 1 - w;
            v = v * gin + src[warm + n + i] * gout;
        }
        loop[i] = v;
    }
    double mean = 0;
    for (float v : loop) mean += v;
    mean /= static_cast<double>(n);
    for (float& v : loop) v -= static_cast<float>(mean);

    size_t best = 0;
    float bestScore = 1e9f;
    for (size_t k = 0; k < n; ++k) {
        float prev = loop[(k + n - 1) % n], cur = loop[k];
        if (prev < 0 && cur >= 0 && cur - prev < bestScore) {
            bestScore = cur - prev;
            best = k;
        }
    }
    std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(best), loop.end());
    Normalise(loop, peak);
    return loop;
}

// --- weapons ----------------------------------------------------------------------------------------------

struct ShotShape {
    float length, crackHp, crackT60, bodyLp, bodyT60, tailLp, tailT60, tailGain, thumpHi, thumpLo, thumpT60;
};

// A report: a bright crack, a noise body, a duller tail (the room answering) and a low thump.
Buffer Shot(const ShotShape& s, uint64_t seed, int cracks) {
    Rng rng(seed);
    Buffer b(static_cast<size_t>(SamplesOf(s.length)));
    for (int c = 0; c < cracks; ++c)
        AddNoise(b, 0.0013f * static_cast<float>(c), 0.05f, rng, 1.6f / static_cast<float>(c + 1), 0.0001f,
                 s.crackT60, HighPassed(s.crackHp));
    AddNoise(b, 0, s.length, rng, 1.3f, 0.0004f, s.bodyT60, LowPassed(s.bodyLp, 4));
    AddNoise(b, 0.004f, s.length, rng, s.tailGain, 0.012f, s.tailT60, LowPassed(s.tailLp, 4));
    AddThump(b, 0, s.thumpHi, s.thumpLo, 0.025f, 0.9f, s.thumpT60);
    Saturate(b, 3);
    Finish(b, 0.95f);
    return b;
}

Buffer PistolShot() { return Shot({0.45f, 1200, 0.02f, 4500, 0.12f, 1600, 0.38f, 0.55f, 220, 75, 0.09f}, 11, 1); }
Buffer RifleShot() { return Shot({0.7f, 1800, 0.025f, 3200, 0.2f, 1100, 0.6f, 0.7f, 160, 55, 0.16f}, 12, 1); }
Buffer ShotgunShot() { return Shot({1.0f, 900, 0.035f, 2100, 0.3f, 700, 0.9f, 0.9f, 115, 40, 0.28f}, 13, 3); }

Buffer RocketLaunch() {
    Rng rng(14);
    Buffer b(static_cast<size_t>(SamplesOf(1.4f)));
    AddThump(b, 0, 130, 48, 0.04f, 1.0f, 0.35f);
    AddNoise(b, 0, 0.3f, rng, 1.0f, 0.0005f, 0.09f, LowPassed(3000));
    // The motor's hiss: its band rises as it lights, then falls and dulls as it flies off.
    Biquad bq;
    Buffer hiss = Noise(1.4f, rng, [&](float x, float t) {
        float f = t < 0.2f ? 500 + 1700 * (t / 0.2f) : Glide(t - 0.2f, 2200, 600, 0.45f);
        bq.Tune(Biquad::BandPass, f, 0.8f);
        return bq(x);
    });
    Mix(b, hiss, 0, 1.6f, [](float t) {
        return std::min(1.0f, t / 0.04f) * (t < 0.45f ? 1 : AttackDecay(t - 0.45f, 0, 0.9f));
    });
    AddNoise(b, 0, 1.4f, rng, 0.9f, 0.03f, 1.0f, LowPassed(220, 4));
    Saturate(b, 1.5f);
    Finish(b, 0.95f);
    return b;
}

Buffer ShellDrop() {
    Rng rng(15);
    Buffer b(static_cast<size_t>(SamplesOf(0.4f)));
    const float bounces[][2] = {{0.0f, 1.0f}, {0.085f, 0.55f}, {0.15f, 0.32f}, {0.2f, 0.16f}, {0.235f, 0.08f}};
    for (auto& bounce : bounces) {
        AddGrain(b, bounce[0], rng, 6000, 1.2f, bounce[1] * 0.6f, 0.0004f);
        AddStrike(b, bounce[0], rng, rng.Range(3100, 3400), {1.0f, 1.47f, 2.09f, 2.74f}, bounce[1] * 0.5f,
                  0.05f + 0.1f * bounce[1], 0.003f);
    }
    Finish(b, 0.7f);
    return b;
}

Buffer Reload() {
    Rng rng(16);
    Buffer b(static_cast<size_t>(SamplesOf(0.8f)));
    AddClick(b, 0.04f, rng, 2600, 0.8f);  // release catch
    Mix(b, Noise(0.2f, rng, BandPassed(1300, 1.0f)), 0.06f, 0.2f, [](float t) { return std::sin(kPi * t / 0.2f); });
    Mix(b, Noise(0.1f, rng, BandPassed(1500, 1.0f)), 0.45f, 0.2f, [](float t) { return std::sin(kPi * t / 0.1f); });
    AddThump(b, 0.55f, 170, 120, 0.02f, 0.7f, 0.07f);  // magazine seats
    AddClick(b, 0.55f, rng, 2100, 1.0f);
    AddStrike(b, 0.55f, rng, 900, {1.0f, 1.9f, 3.6f}, 0.3f, 0.06f);
    AddClick(b, 0.68f, rng, 3000, 0.6f);  // latch
    Finish(b, 0.8f);
    return b;
}

Buffer ShotgunShellInsert() {
    Rng rng(17);
    Buffer b(static_cast<size_t>(SamplesOf(0.35f)));
    Mix(b, Noise(0.07f, rng, BandPassed(2000, 1.2f)), 0, 0.3f, [](float t) { return t / 0.07f; });
    AddThump(b, 0.07f, 250, 180, 0.02f, 0.7f, 0.06f);
    AddClick(b, 0.07f, rng, 1600, 0.8f);
    AddStrike(b, 0.07f, rng, 720, {1.0f, 2.0f, 3.1f}, 0.3f, 0.05f);
    Finish(b, 0.75f);
    return b;
}

Buffer HammerSwing() {
    Rng rng(18);
    Buffer b(static_cast<size_t>(SamplesOf(0.4f)));
    Biquad bq;
    Buffer air = Noise(0.34f, rng, [&](float x, float t) {
        bq.Tune(Biquad::BandPass, 260 + 750 * std::sin(kPi * t / 0.34f), 1.3f);
        return bq(x);
    });
    Mix(b, air, 0.02f, 1.0f, [](float t) {
        float s = std::sin(kPi * t / 0.34f);
        return s * s;
    });
    Finish(b, 0.6f);
    return b;
}

Buffer HammerImpact() {
    Rng rng(19);
    Buffer b(static_cast<size_t>(SamplesOf(0.5f)));
    AddNoise(b, 0, 0.05f, rng, 0.9f, 0.0001f, 0.015f, HighPassed(2000));
    AddThump(b, 0, 140, 85, 0.02f, 0.9f, 0.13f);
    AddStrike(b, 0, rng, 1850, {1.0f, 1.6f, 2.39f}, 0.4f, 0.3f, 0.002f);  // the head rings
    AddStrike(b, 0, rng, 420, {1.0f, 2.33f}, 0.45f, 0.09f);             // the board knocks
    Finish(b, 0.9f);
    return b;
}

Buffer BuildPlace() {
    Rng rng(20);
    Buffer b(static_cast<size_t>(SamplesOf(0.35f)));
    AddThump(b, 0, 180, 110, 0.02f, 1.0f, 0.11f);
    AddStrike(b, 0, rng, 480, {1.0f, 2.5f}, 0.45f, 0.08f);
    AddNoise(b, 0, 0.05f, rng, 0.5f, 0.0002f, 0.012f, HighPassed(1500));
    AddThump(b, 0.07f, 200, 140, 0.02f, 0.3f, 0.06f);  // settles
    Finish(b, 0.85f);
    return b;
}

// --- breaking materials ----------------------------------------------------------------------------------------

struct Masonry {
    float length, thumpHi, thumpLo, thumpT60, gritLp, gritT60, grains, grainLo, grainHi, chunkHz;
};

// Brick and concrete: a low thud, gritty noise and falling rubble.
Buffer Rubble(const Masonry& m, uint64_t seed) {
    Rng rng(seed);
    Buffer b(static_cast<size_t>(SamplesOf(m.length)));
    AddThump(b, 0, m.thumpHi, m.thumpLo, 0.04f, 1.0f, m.thumpT60);
    AddNoise(b, 0, m.length, rng, 1.1f, 0.002f, m.gritT60, Between(120, m.gritLp));
    AddCrackle(b, 0.01f, m.length * 0.85f, rng, m.grains, m.grainLo, m.grainHi, 0.6f);
    for (int k = 0; k < 4; ++k) {
        float t = rng.Range(0.08f, m.length * 0.6f);
        float pitch = m.chunkHz * rng.Range(1.0f, 1.4f), gain = rng.Range(0.15f, 0.35f);
        AddThump(b, t, pitch, m.chunkHz * 0.7f, 0.02f, gain, 0.07f);
        AddNoise(b, t, 0.05f, rng, 0.3f, 0.0005f, 0.03f, Between(400, 2500));
    }
    Finish(b, 0.9f);
    return b;
}

Buffer Brick(int variant) {
    return variant == 1 ? Rubble({0.7f, 115, 58, 0.28f, 3200, 0.3f, 130, 900, 4000, 260}, 31)
                        : Rubble({0.8f, 105, 52, 0.32f, 2800, 0.36f, 150, 800, 3600, 230}, 32);
}
Buffer Concrete(int variant) {
    return variant == 1 ? Rubble({0.9f, 85, 40, 0.42f, 2200, 0.45f, 220, 600, 3000, 190}, 33)
                        : Rubble({1.0f, 78, 36, 0.48f, 2000, 0.5f, 240, 550, 2800, 170}, 34);
}

// Wood: a hollow knock with a mid resonance, then splinters.
Buffer Wood(int variant) {
    Rng rng(40 + static_cast<uint64_t>(variant));
    float base = variant == 1 ? 190.0f : 165.0f;
    Buffer b(static_cast<size_t>(SamplesOf(variant == 1 ? 0.6f : 0.65f)));
    AddGrain(b, 0, rng, 2500, 1.0f, 0.7f, 0.0008f);
    AddMode(b, 0, base, 1.0f, 0.14f);
    AddMode(b, 0, base * 2.8f, 0.8f, 0.11f, 0.5f);  // the hollow's mid resonance
    AddMode(b, 0, base * 6.1f, 0.4f, 0.06f, 1.1f);
    AddMode(b, 0, base * 12.3f, 0.2f, 0.035f, 2.0f);
    AddNoise(b, 0, 0.2f, rng, 0.5f, 0.001f, 0.08f, BandPassed(base * 2.8f, 2.0f));
    AddCrackle(b, 0.015f, variant == 1 ? 0.35f : 0.45f, rng, 110, 1500, 5500, 0.55f, 0.0003f, 0.0012f);
    float again = variant == 1 ? 0.24f : 0.31f;  // a piece lands
    AddMode(b, again, base * 1.3f, 0.35f, 0.09f);
    AddMode(b, again, base * 3.5f, 0.25f, 0.06f, 0.7f);
    Finish(b, 0.9f);
    return b;
}

// Glass: a bright crash and many shards ringing as they fall.
Buffer Glass(int variant) {
    Rng rng(50 + static_cast<uint64_t>(variant));
    float length = variant == 1 ? 1.2f : 1.3f;
    Buffer b(static_cast<size_t>(SamplesOf(length)));
    AddNoise(b, 0, 0.6f, rng, 1.2f, 0.0005f, variant == 1 ? 0.22f : 0.3f, HighPassed(2800, 4));
    AddThump(b, 0, 420, 260, 0.02f, 0.25f, 0.05f);
    float lo = variant == 1 ? 2600.0f : 2100.0f, hi = variant == 1 ? 8000.0f : 7000.0f;
    for (int k = 0; k < 45; ++k) {
        float u = rng.Uniform();
        float t = 0.9f * length * u * u;
        float gain = 0.45f * (1 - t / length) * rng.Range(0.3f, 1.0f), ring = rng.Range(0.06f, 0.25f);
        AddTinkle(b, t, rng, lo, hi, gain, ring);
    }
    AddCrackle(b, 0, 0.5f, rng, 60, 3000, 9000, 0.4f);
    Finish(b, 0.85f);
    return b;
}

// Metal: inharmonic partials ringing long after the strike (a bar's, or a plate's ratios).
Buffer Metal(int variant) {
    Rng rng(60 + static_cast<uint64_t>(variant));
    float length = variant == 1 ? 1.5f : 1.6f;
    Buffer b(static_cast<size_t>(SamplesOf(length)));
    AddNoise(b, 0, 0.1f, rng, 0.8f, 0.0001f, 0.04f, BandPassed(3500, 0.8f));
    AddThump(b, 0, 120, 80, 0.02f, 0.5f, 0.15f);
    if (variant == 1) {
        AddStrike(b, 0, rng, 310, {1.0f, 2.756f, 5.404f, 8.933f, 13.34f}, 0.9f, 1.4f, 0.0025f);
        AddStrike(b, 0.19f, rng, 470, {1.0f, 2.756f, 5.404f}, 0.35f, 0.5f, 0.002f);  // a loose piece clanks
    } else {
        AddStrike(b, 0, rng, 270, {1.0f, 1.59f, 2.14f, 2.30f, 2.65f, 2.92f, 3.16f, 3.50f, 4.15f, 5.21f}, 0.8f, 1.5f,
                  0.003f);
        AddStrike(b, 0.23f, rng, 380, {1.0f, 1.59f, 2.14f, 2.65f}, 0.3f, 0.45f, 0.002f);
    }
    AddCrackle(b, 0, 0.2f, rng, 60, 2000, 6000, 0.3f);
    Finish(b, 0.85f);
    return b;
}

// --- effects -------------------------------------------------------------------------------------------------

Buffer Explosion() {
    Rng rng(70);
    Buffer b(static_cast<size_t>(SamplesOf(2.0f)));
    AddNoise(b, 0, 0.4f, rng, 1.4f, 0.0003f, 0.14f, LowPassed(6000));
    AddThump(b, 0, 75, 28, 0.25f, 1.2f, 1.8f);
    Buffer rumble = Noise(2.0f, rng, LowPassed(260, 4));
    Buffer surge = Wander(2.0f, rng, 7);
    Mix(b, rumble, 0, 3.2f, [&](float t) {
        size_t i = std::min(surge.size() - 1, static_cast<size_t>(SamplesOf(t)));
        float tailOff = t < 1.4f ? 1 : 0.5f + 0.5f * std::cos(kPi * std::min(1.0f, (t - 1.4f) / 0.6f));
        return AttackDecay(t, 0.015f, 3.5f) * (0.55f + 0.45f * surge[i]) * tailOff;
    });
    AddNoise(b, 0, 1.0f, rng, 0.6f, 0.005f, 0.6f, Between(250, 1200));
    AddCrackle(b, 0.05f, 1.1f, rng, 90, 500, 3500, 0.5f);  // debris coming down
    Saturate(b, 2.5f);
    Finish(b, 0.95f);
    return b;
}

// A body of fire: a flickering low roar with a little hiss. `crackles` adds the snap of burning wood.
Buffer FireBed(float seconds, uint64_t seed, float roarLp, float roarGain, float hissGain, float crackles) {
    Rng rng(seed);
    Buffer b(static_cast<size_t>(SamplesOf(seconds)));
    Buffer roar = Noise(seconds, rng, Between(70, roarLp));
    Buffer body = Noise(seconds, rng, BandPassed(roarLp * 0.4f, 0.7f));
    Buffer hiss = Noise(seconds, rng, HighPassed(2500));
    Buffer flicker = Wander(seconds, rng, 6), flicker2 = Wander(seconds, rng, 11);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = roarGain * (roar[i] * (0.5f + 0.5f * flicker[i]) + 0.7f * body[i] * (0.4f + 0.6f * flicker2[i])) +
               hissGain * hiss[i] * flicker2[i];
    if (crackles > 0) {
        int count = static_cast<int>(crackles * seconds);
        for (int k = 0; k < count; ++k) {
            float t = rng.Uniform() * (seconds - 0.02f);
            float a = 0.9f * std::pow(rng.Uniform(), 2.0f) + 0.1f;
            if (rng.Uniform() < 0.15f) {
                AddGrain(b, t, rng, rng.Range(500, 1200), 1.5f, a * 2.5f, 0.003f);  // a pop
            } else {
                float f = 1500 * std::pow(4.0f, rng.Uniform()), tau = rng.Range(0.0002f, 0.0012f);
                AddGrain(b, t, rng, f, 2.5f, a * 2, tau);
            }
        }
    }
    return b;
}

Buffer FlameLoop() { return MakeLoop(FireBed(2.05f, 71, 750, 1.0f, 0.25f, 0), 0.3f, 1.5f, 0.25f, true, 0.7f); }
Buffer FireCrackle() { return MakeLoop(FireBed(2.55f, 72, 420, 0.3f, 0.05f, 26), 0.3f, 2.0f, 0.25f, true, 0.7f); }

Buffer FlameIgnite() {
    Rng rng(73);
    Buffer b(static_cast<size_t>(SamplesOf(0.8f)));
    Biquad l1, l2;
    Buffer whoomp = Noise(0.8f, rng, [&](float x, float t) {
        float f = t < 0.12f ? 150 * std::pow(20.0f, t / 0.12f) : Glide(t - 0.12f, 3000, 900, 0.15f);
        l1.Tune(Biquad::LowPass, f, 0.8f);
        l2.Tune(Biquad::LowPass, f, 0.8f);
        return l2(l1(x));
    });
    Mix(b, whoomp, 0, 1.5f, [](float t) { return AttackDecay(t, 0.05f, 0.75f); });
    AddThump(b, 0.01f, 75, 45, 0.05f, 0.5f, 0.35f);
    AddNoise(b, 0.02f, 0.78f, rng, 0.25f, 0.06f, 0.5f, HighPassed(3000));
    Finish(b, 0.9f);
    return b;
}

// --- body, UI and vehicles -------------------------------------------------------------------------------

Buffer BodyHit() {
    Rng rng(80);
    Buffer b(static_cast<size_t>(SamplesOf(0.3f)));
    AddThump(b, 0, 100, 60, 0.02f, 1.0f, 0.13f);
    AddNoise(b, 0, 0.2f, rng, 0.9f, 0.001f, 0.08f, LowPassed(700, 4));
    AddNoise(b, 0, 0.05f, rng, 0.6f, 0.0002f, 0.015f, BandPassed(1800, 0.9f));  // the slap
    Finish(b, 0.85f);
    return b;
}

// A pained grunt: a falling glottal buzz through "uh" formants, over a thump.
Buffer PlayerDamage() {
    Rng rng(81);
    const float length = 0.45f;
    Buffer b(static_cast<size_t>(SamplesOf(length)));
    Biquad f1(Biquad::BandPass, 640, 5), f2(Biquad::BandPass, 1150, 8), f3(Biquad::BandPass, 2450, 10);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        float t = TimeOf(static_cast<int>(i));
        float pitch = Glide(t, 150, 95, 0.18f) * (1 + 0.01f * std::sin(kTwoPi * 6 * t));
        phase += pitch / kRate;
        phase -= std::floor(phase);
        float saw = 2 * static_cast<float>(phase) - 1;
        float src = saw + 0.25f * rng.Bipolar();
        float v = 1.0f * f1(src) + 0.55f * f2(src) + 0.25f * f3(src);
        float env = std::min(1.0f, t / 0.015f) * (t < 0.1f ? 1 : AttackDecay(t - 0.1f, 0, 0.32f));
        b[i] = v * env;
    }
    Normalise(b, 0.6f);
    AddThump(b, 0, 110, 70, 0.02f, 0.4f, 0.1f);
    Finish(b, 0.8f);
    return b;
}

Buffer UiClick() {
    Rng rng(90);
    Buffer b(static_cast<size_t>(SamplesOf(0.1f)));
    AddMode(b, 0, 1800, 1.0f, 0.035f);
    AddMode(b, 0, 3600, 0.3f, 0.015f);
    AddNoise(b, 0, 0.02f, rng, 0.6f, 0.0001f, 0.004f, HighPassed(3000));
    Finish(b, 0.5f);
    return b;
}

// Idle engine: firing pulses through an exhaust and a muffler. The pulse period fits the loop a whole number
// of times and the per-pulse variation repeats with it, so the loop's tonal part joins seamlessly.
Buffer EngineLoop() {
    const int period = 735;   // 60 Hz firing: 4 cylinders at 1800 rpm
    const int perLoop = 90;   // 66150 samples: 1.5 s
    const int warmPulses = 20, fadePulses = 15;
    Rng rng(91);
    // Each pulse: a pressure swing with some rasp, its strength varying a little from cylinder to cylinder.
    std::vector<Buffer> shapes(perLoop, Buffer(static_cast<size_t>(period)));
    for (size_t k = 0; k < shapes.size(); ++k) {
        float strength = (k % 4 == 2 ? 0.85f : 1.0f) * rng.Range(0.9f, 1.0f);
        for (size_t i = 0; i < shapes[k].size(); ++i) {
            float t = TimeOf(static_cast<int>(i));
            float swing = std::sin(kTwoPi * 130 * t) * std::exp(-t / 0.005f);
            shapes[k][i] = strength * (swing + 0.3f * rng.Bipolar() * std::exp(-t / 0.002f));
        }
    }
    int total = (warmPulses + perLoop + fadePulses) * period;
    Biquad pipe(Biquad::LowPass, 1400, 1.2f), drone(Biquad::BandPass, 240, 3);
    Biquad mech(Biquad::HighPass, 2000, 0.707f);
    Buffer b(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i) {
        float t = TimeOf(i);
        int k = (i / period) % perLoop;
        float x = std::tanh(2.5f * pipe(shapes[static_cast<size_t>(k)][static_cast<size_t>(i % period)]));
        float crank = 0.06f * std::sin(kTwoPi * 30 * t) + 0.04f * std::sin(kTwoPi * 120 * t + 1.0f);
        b[static_cast<size_t>(i)] = x + 0.8f * drone(x) + crank + 0.015f * mech(rng.Bipolar());
    }
    float warm = static_cast<float>(warmPulses * period) / kRate;
    float fade = static_cast<float>(fadePulses * period) / kRate;
    return MakeLoop(b, warm, static_cast<float>(perLoop * period) / kRate, fade, false, 0.55f);
}

Buffer Crash() {
    Rng rng(92);
    Buffer b(static_cast<size_t>(SamplesOf(1.4f)));
    AddThump(b, 0, 85, 40, 0.05f, 1.0f, 0.45f);
    AddNoise(b, 0, 1.0f, rng, 1.0f, 0.002f, 0.35f, LowPassed(3000));
    for (int k = 0; k < 6; ++k) {
        float t = k == 0 ? 0 : rng.Range(0.02f, 0.35f);
        float f = rng.Range(250, 700), ring = rng.Range(0.2f, 0.6f);
        AddStrike(b, t, rng, f, {1.0f, 1.59f, 2.14f, 2.65f, 3.16f}, k == 0 ? 0.6f : 0.3f, ring, 0.003f);
    }
    Buffer scrape = Noise(0.8f, rng, BandPassed(2500, 2));
    Buffer rough = Wander(0.8f, rng, 30);
    Mix(b, scrape, 0.1f, 0.6f, [&](float t) {
        size_t i = std::min(rough.size() - 1, static_cast<size_t>(SamplesOf(t)));
        return std::sin(kPi * t / 0.8f) * rough[i];
    });
    for (int k = 0; k < 15; ++k) {
        float t = rng.Range(0.05f, 0.8f), ring = rng.Range(0.05f, 0.15f);
        AddTinkle(b, t, rng, 2500, 7000, 0.2f, ring);
    }
    AddStrike(b, 0.9f, rng, 330, {1.0f, 1.59f, 2.14f}, 0.25f, 0.35f, 0.002f);
    Saturate(b, 2);
    Finish(b, 0.95f);
    return b;
}

// --- output ---------------------------------------------------------------------------------------------------

bool WriteWav(const fs::path& file, const Buffer& b) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    auto dataBytes = static_cast<uint32_t>(b.size() * 2);
    out.reserve(44 + dataBytes);
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (float v : b) {
        long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

struct Sound {
    const char* path;  // under sounds/, without .wav
    std::function<Buffer()> make;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <content dir>\n", argv[0]);
        return 2;
    }
    const std::vector<Sound> sounds = {
        {"Weapons/PistolShot", PistolShot},
        {"Weapons/RifleShot", RifleShot},
        {"Weapons/ShotgunShot", ShotgunShot},
        {"Weapons/RocketLaunch", RocketLaunch},
        {"Weapons/ShellDrop", ShellDrop},
        {"Weapons/Reload", Reload},
        {"Weapons/ShotgunShellInsert", ShotgunShellInsert},
        {"Weapons/HammerSwing", HammerSwing},
        {"Weapons/HammerImpact", HammerImpact},
        {"Weapons/BuildPlace", BuildPlace},
        {"Break/Brick1", [] { return Brick(1); }},
        {"Break/Brick2", [] { return Brick(2); }},
        {"Break/Concrete1", [] { return Concrete(1); }},
        {"Break/Concrete2", [] { return Concrete(2); }},
        {"Break/Wood1", [] { return Wood(1); }},
        {"Break/Wood2", [] { return Wood(2); }},
        {"Break/Glass1", [] { return Glass(1); }},
        {"Break/Glass2", [] { return Glass(2); }},
        {"Break/Metal1", [] { return Metal(1); }},
        {"Break/Metal2", [] { return Metal(2); }},
        {"Effects/Explosion", Explosion},
        {"Effects/FlameLoop", FlameLoop},
        {"Effects/FlameIgnite", FlameIgnite},
        {"Effects/FireCrackle", FireCrackle},
        {"Body/BodyHit", BodyHit},
        {"Body/PlayerDamage", PlayerDamage},
        {"Ui/Click", UiClick},
        {"Vehicles/EngineLoop", EngineLoop},
        {"Vehicles/Crash", Crash},
    };
    fs::path root = fs::path(argv[1]) / "sounds";
    size_t totalBytes = 0;
    for (const Sound& s : sounds) {
        Buffer b = s.make();
        if (b.empty()) {
            std::fprintf(stderr, "soundgen: %s came out empty\n", s.path);
            return 1;
        }
        fs::path file = root / (std::string(s.path) + ".wav");
        if (!WriteWav(file, b)) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", file.string().c_str());
            return 1;
        }
        totalBytes += 44 + b.size() * 2;
        std::printf("%-28s %.2f s\n", s.path, static_cast<double>(b.size()) / kRate);
    }
    std::printf("%zu sounds, %zu bytes\n", sounds.size(), totalBytes);
    return 0;
}
