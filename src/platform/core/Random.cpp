#include "platform/core/Random.h"

#include <cmath>
#include <random>

namespace {

// PCG32 (O'Neill, pcg-random.org): small, fast, and defined purely by integer arithmetic, so it is
// bit-identical everywhere. The standard distributions are not, which is why the mapping below is our own.
struct Pcg32 {
    uint64_t state = 0;
    uint64_t inc = 0;
    bool seeded = false;

    uint32_t Next() {
        const uint64_t old = state;
        state = old * 6364136223846793005ULL + inc;
        const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
    }

    void Seed(uint64_t initState, uint64_t sequence) {
        state = 0;
        inc = (sequence << 1u) | 1u;
        Next();
        state += initState;
        Next();
        seeded = true;
    }
};

constexpr uint64_t kSequence = 54;  // fixed stream; the seed alone picks the sequence

thread_local Pcg32 generator;

Pcg32& Generator() {
    if (!generator.seeded) {
        std::random_device device;
        const uint64_t high = device();
        generator.Seed((high << 32u) | device(), kSequence);
    }
    return generator;
}

// Uniform in [0, bound) for bound >= 1, rejecting the low values that would make the modulo uneven.
uint32_t Bounded(uint32_t bound) {
    Pcg32& g = Generator();
    const uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        const uint32_t r = g.Next();
        if (r >= threshold) return r % bound;
    }
}

// 24 random bits over 2^24 - 1 steps: every float in the result is exact and both 0 and 1 occur.
float UnitInclusive() { return static_cast<float>(Generator().Next() >> 8u) * (1.0f / 16777215.0f); }

float Signed() {
    const float doubled = UnitInclusive() * 2.0f;
    return doubled - 1.0f;
}

// Sum of squares written out step by step for the same fused multiply-add reason as in Range.
float LengthSquared(float x, float y, float z) {
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float xy = xx + yy;
    return xy + zz;
}

}  // namespace

void Random::InitState(uint32_t seed) { generator.Seed(seed, kSequence); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // The span of two ints always fits in 32 unsigned bits (at most 2^32 - 1).
    const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - static_cast<int64_t>(min));
    return static_cast<int>(static_cast<int64_t>(min) + Bounded(span));
}

float Random::Range(float min, float max) {
    const float t = UnitInclusive();
    // Double keeps max - min finite for any pair of finite floats. Separate statements stop compilers that
    // contract a * b + c into one fused multiply-add, which would round differently on some CPUs.
    const double scaled = (static_cast<double>(max) - min) * t;
    const double result = min + scaled;
    if (std::isnan(result)) return min;
    const float lo = std::fmin(min, max);
    const float hi = std::fmax(min, max);
    const auto f = static_cast<float>(result);
    return f < lo ? lo : (f > hi ? hi : f);
}

float Random::value() { return UnitInclusive(); }

bool Random::Chance(int n) {
    if (n <= 1) return true;
    return Range(0, n) == 0;
}

Vector3 Random::insideUnitSphere() {
    // Rejection from the cube: uniform and the same on every platform (no trigonometry).
    for (;;) {
        const float x = Signed(), y = Signed(), z = Signed();
        if (LengthSquared(x, y, z) <= 1.0f) return Vector3(x, y, z);
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        const float x = Signed(), y = Signed(), z = Signed();
        const float sq = LengthSquared(x, y, z);
        // Points very near the centre have no reliable direction.
        if (sq <= 1.0f && sq > 1e-6f) {
            const float inv = 1.0f / std::sqrt(sq);
            return Vector3(x * inv, y * inv, z * inv);
        }
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        const float x = Signed(), y = Signed();
        if (LengthSquared(x, y, 0.0f) <= 1.0f) return Vector2(x, y);
    }
}
