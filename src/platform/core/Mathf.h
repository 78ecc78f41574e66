// Scalar maths helpers with the semantics game code expects (degrees, clamped lerps, halves-to-even rounding).
#pragma once

#include <cmath>
#include <limits>

// Supplies stateless scalar helpers that build on one another, so a change to a basic one spreads.
// The clamped lerps rest on Clamp01, the angle functions on DeltaAngle and through it on Repeat,
// and the conversions to int on ToInt. SmoothDamp needs memory between calls and keeps it in a
// velocity that the caller owns and must pass back unchanged.
class Mathf {
public:
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float Deg2Rad = PI * 2.0f / 360.0f;
    static constexpr float Rad2Deg = 360.0f / (PI * 2.0f);
    // Smallest positive float, as the game code's comparisons against "nothing" expect.
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

    // A NaN value fails both comparisons and comes back as NaN; if min exceeds max, values below
    // min give min and the others give max or min by the second test.
    static float Clamp(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
    static int Clamp(int value, int min, int max) { return value < min ? min : (value > max ? max : value); }
    static float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // Equal ends give 0 instead of a division by zero. Descending ranges work too: from 10 to 0,
    // the value 2.5 gives -7.5 / -10 = 0.75.
    static float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0.0f; }
    // The result is not wrapped: halfway from 350 to 10 is 350 + 20 * 0.5 = 360.
    static float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
    static float SmoothStep(float from, float to, float t)
    {
        t = Clamp01(t);
        // The cubic 3t² - 2t³ has zero slope at both ends, so motion starts and stops gently; t =
        // 0.25 becomes 0.15625.
        t = -2.0f * t * t * t + 3.0f * t * t;
        return to * t + from * (1.0f - t);
    }

    static float MoveTowards(float current, float target, float maxDelta)
    {
        if (Abs(target - current) <= maxDelta) return target;
        // More than maxDelta is left here, so the step cannot overshoot; a negative maxDelta moves
        // away from the target.
        return current + Sign(target - current) * maxDelta;
    }
    static float MoveTowardsAngle(float current, float target, float maxDelta)
    {
        float delta = DeltaAngle(current, target);
        if (-maxDelta < delta && delta < maxDelta) return target;
        // Heads for current + delta, not target, to take the short way across the wrap: 350
        // towards 10 by 5 gives 355.
        return MoveTowards(current, current + delta, maxDelta);
    }

    // Relative tolerance for large values, a tiny absolute one near zero.
    static bool Approximately(float a, float b)
    {
        // At 1000000 the tolerance is 1, so 1000000.5 matches. The absolute term lets two zeros
        // pass the strict comparison.
        return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
    }

    // Zero counts as positive, so the result is never 0.
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    static float Abs(float f) { return std::fabs(f); }
    static int Abs(int v) { return v < 0 ? -v : v; }
    static float Min(float a, float b) { return a < b ? a : b; }
    static int Min(int a, int b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int Max(int a, int b) { return a > b ? a : b; }

    static float Sqrt(float f) { return std::sqrt(f); }
    static float Pow(float f, float p) { return std::pow(f, p); }
    static float Exp(float p) { return std::exp(p); }
    static float Log(float f) { return std::log(f); }
    static float Log10(float f) { return std::log10(f); }
    static float Sin(float f) { return std::sin(f); }
    static float Cos(float f) { return std::cos(f); }
    static float Tan(float f) { return std::tan(f); }
    static float Asin(float f) { return std::asin(f); }
    static float Acos(float f) { return std::acos(f); }
    static float Atan(float f) { return std::atan(f); }
    static float Atan2(float y, float x) { return std::atan2(y, x); }

    static float Floor(float f) { return std::floor(f); }
    static float Ceil(float f) { return std::ceil(f); }
    // Halves go to the even neighbour (banker's rounding), independent of the FPU rounding mode.
    static float Round(float f)
    {
        float r = std::floor(f);
        float diff = f - r;
        // 2.5 has the even floor 2 and stays there; 3.5 has the odd floor 3 and goes to 4; -2.5
        // has the floor -3 and goes to -2.
        if (diff > 0.5f || (diff == 0.5f && std::fmod(r, 2.0f) != 0.0f)) r += 1.0f;
        return r;
    }
    static int FloorToInt(float f) { return ToInt(Floor(f)); }
    static int CeilToInt(float f) { return ToInt(Ceil(f)); }
    static int RoundToInt(float f) { return ToInt(Round(f)); }

    // Floor, unlike truncation, wraps negatives upwards: -30 with length 360 gives 330. The clamp
    // catches rounding just outside the range.
    static float Repeat(float t, float length) { return Clamp(t - Floor(t / length) * length, 0.0f, length); }
    static float PingPong(float t, float length)
    {
        // One full period is there and back: with length 3, t = 4 gives 3 - |4 - 3| = 2.
        t = Repeat(t, length * 2.0f);
        return length - Abs(t - length);
    }
    // Shortest signed difference between two angles in degrees, in (-180, 180].
    static float DeltaAngle(float current, float target)
    {
        float delta = Repeat(target - current, 360.0f);
        // From 10 to 350 the wrapped difference is 340, which becomes -20.
        if (delta > 180.0f) delta -= 360.0f;
        return delta;
    }

    // Critically damped spring towards target; velocity carries state between calls.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime)
    {
        // Written as a negation so that NaN is turned away too; the division by deltaTime below
        // needs a positive step.
        if (!(deltaTime > 0.0f)) return current;
        smoothTime = Max(0.0001f, smoothTime);
        float omega = 2.0f / smoothTime;
        float x = omega * deltaTime;
        // Approximates e^-x by a fraction that stays between 0 and 1 for positive x, so a long
        // frame cannot make the spring blow up.
        float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
        float change = current - target;
        float originalTo = target;
        float maxChange = maxSpeed * smoothTime;
        // Limiting the distance limits the speed. The spring then aims at a nearer point, which is
        // why originalTo keeps the real target for the overshoot test.
        change = Clamp(change, -maxChange, maxChange);
        target = current - change;
        float temp = (currentVelocity + omega * change) * deltaTime;
        currentVelocity = (currentVelocity - omega * temp) * exp;
        float output = target + (change + temp) * exp;
        // Never overshoot the target.
        if ((originalTo - current > 0.0f) == (output > originalTo)) {
            output = originalTo;
            currentVelocity = (output - originalTo) / deltaTime;
        }
        return output;
    }

    static bool IsFinite(float f) { return std::isfinite(f); }

private:
    // Saturating conversion: NaN gives 0 and out-of-range values the nearest int, instead of undefined behaviour.
    static int ToInt(float f)
    {
        if (std::isnan(f)) return 0;
        // As a float this constant rounds up to 2147483648, so everything below it fits an int.
        if (f >= 2147483647.0f) return std::numeric_limits<int>::max();
        if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
        return static_cast<int>(f);
    }
};
