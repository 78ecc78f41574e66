/*
 * Loads each WAV file named in a table and checks its length, level and brightness against what
 * that kind of sound should have. Loudness comes from an RMS over a range of samples, brightness
 * from comparing the energy of the sample-to-sample steps with that of the samples. Loops are then
 * checked for a smooth seam, one-shots for quiet ends. The clips are read from the content folder,
 * so they must have been generated before the test runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/content/ContentPaths.h"

namespace {

struct SoundCase {
    const char* path;  // under sounds/, without .wav
    bool loop;
    float minHz, maxHz;  // where the sound's RMS frequency belongs: thuds low, glass high
};

// The clips the game plays, as soundgen writes them.
const SoundCase kSounds[] = {
    {"Weapons/PistolShot", false, 1500, 4000},
    {"Weapons/RifleShot", false, 1000, 3000},
    {"Weapons/ShotgunShot", false, 1000, 3000},
    {"Weapons/RocketLaunch", false, 2000, 6000},
    {"Weapons/ShellDrop", false, 3000, 8000},
    {"Weapons/Reload", false, 1500, 5000},
    {"Weapons/ShotgunShellInsert", false, 1000, 3000},
    {"Weapons/HammerSwing", false, 1200, 4000},
    {"Weapons/HammerImpact", false, 1000, 3000},
    {"Weapons/BuildPlace", false, 300, 1200},
    {"Break/Brick1", false, 600, 2000},
    {"Break/Brick2", false, 600, 2000},
    {"Break/Concrete1", false, 500, 1600},
    {"Break/Concrete2", false, 500, 1600},
    {"Break/Wood1", false, 400, 1200},
    {"Break/Wood2", false, 400, 1200},
    {"Break/Glass1", false, 5000, 12000},
    {"Break/Glass2", false, 5000, 12000},
    {"Break/Metal1", false, 800, 2500},
    {"Break/Metal2", false, 350, 1200},
    {"Effects/Explosion", false, 200, 900},
    {"Effects/FlameLoop", true, 1000, 3000},
    {"Effects/FlameIgnite", false, 1000, 3000},
    {"Effects/FireCrackle", true, 1200, 4000},
    {"Body/BodyHit", false, 200, 800},
    {"Body/PlayerDamage", false, 400, 1200},
    {"Ui/Click", false, 1200, 3500},
    {"Vehicles/EngineLoop", true, 100, 500},
    {"Vehicles/Crash", false, 1200, 4000},
};

// Covers the half-open range from..to and gives 0 for an empty one.
float Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(to - from))) : 0;
}

// The frequency of a sine with the same ratio of slope energy to energy: a cheap brightness measure.
float RmsFrequency(const std::vector<float>& s, int rate) {
    // Neighbouring samples of a sine at f differ by 2 sin(pi f / rate) times its own RMS, so
    // sqrt(d / e) / 2 is that sine and asin recovers f. At a rate of 44100 a ratio of 0.5 gives
    // asin = pi / 6, hence 7350 Hz.
    double e = 0, d = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        e += static_cast<double>(s[i]) * s[i];
        double step = static_cast<double>(s[i]) - s[i - 1];
        d += step * step;
    }
    // Silence, or fewer than two samples, leaves e at 0 and yields 0 Hz instead of a division by
    // zero.
    double ratio = e > 0 ? std::sqrt(d / e) / 2 : 0;
    // The ratio can pass 1 because the first sample counts in d but not in e: samples 1, -0.5 give
    // sqrt(2.25 / 0.25) / 2 = 1.5. Without the cap asin would return NaN.
    return static_cast<float>(rate / 3.14159265358979 * std::asin(std::min(1.0, ratio)));
}

TEST(GeneratedSoundsTest, EveryShippedSoundIsAudibleSizedAndVoicedForWhatItIs) {
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.path);
        std::string error;
        auto clip = AudioClip::LoadWavFile(ContentPaths::Resolve(std::string("sounds/") + c.path + ".wav"), error);
        ASSERT_NE(clip, nullptr) << error << " (run soundgen on the content folder)";
        const std::vector<float>& s = clip->Samples();
        // The measures below treat neighbouring entries as successive moments of one signal, which
        // needs a single channel.
        ASSERT_EQ(clip->channels(), 1);
        EXPECT_GE(clip->frequency(), 22050);
        if (c.loop)
            EXPECT_TRUE(clip->length() >= 1.0f && clip->length() <= 2.05f) << clip->length() << " s";
        else
            EXPECT_TRUE(clip->length() >= 0.09f && clip->length() <= 2.05f) << clip->length() << " s";

        float peak = 0;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        float rms = Rms(s, 0, s.size());
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.999f) << "clipped";
        EXPECT_GT(rms, 0.01f) << "nearly silent";
        float hz = RmsFrequency(s, clip->frequency());
        EXPECT_TRUE(hz >= c.minHz && hz <= c.maxHz) << "RMS frequency " << hz << " Hz";

        if (c.loop) {
            size_t edge = static_cast<size_t>(clip->frequency() / 20);  // 50 ms
            // Starts and ends at a zero crossing, runs on across the seam, and keeps its level up to it.
            EXPECT_LT(std::fabs(s.front()), 0.02f);
            EXPECT_LT(std::fabs(s.back()), 0.02f);
            float steps = 0;
            for (size_t i = 1; i < s.size(); ++i) steps += std::fabs(s[i] - s[i - 1]);
            steps /= static_cast<float>(s.size() - 1);
            // When the loop repeats, the last sample is followed by the first, so that jump may be
            // at most three times the average step inside the clip; a larger one would be heard as
            // a click.
            EXPECT_LE(std::fabs(s.front() - s.back()), 3 * steps + 1e-4f);
            // A loop that faded at either end would pulse on every repeat, so both edges must hold
            // more than 40% of the overall level: above 0.04 for an RMS of 0.1.
            EXPECT_GT(Rms(s, 0, edge), rms * 0.4f);
            EXPECT_GT(Rms(s, s.size() - edge, s.size()), rms * 0.4f);
        } else {
            // One-shots fade out rather than stop on a click.
            float tail = 0;
            // The last 5 ms, which is 110 samples at 22050 Hz.
            for (size_t i = s.size() - static_cast<size_t>(clip->frequency() / 200); i < s.size(); ++i)
                tail = std::max(tail, std::fabs(s[i]));
            EXPECT_LT(tail, 0.05f);
            EXPECT_LT(std::fabs(s.front()), 0.05f);
        }
    }
}

}  // namespace
