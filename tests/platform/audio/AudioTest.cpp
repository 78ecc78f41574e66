/*
 * Tests sound from clip bytes up to voices on a device. The first part builds WAV images in memory
 * and checks decoding, encoding and refusal, including thousands of damaged files. The second
 * plays a short tone through an AudioSource on the null device and measures time by counting
 * frames until it falls silent. The third swaps in an OpenAL loopback device, which renders to
 * memory, so that panning and distance can be measured from the samples. Tests that need OpenAL
 * are skipped where it cannot be opened.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/audio/openal/OpenAlBackend.h"
#include "platform/content/ContentPaths.h"
#include "support/EngineFixture.h"

namespace {

// Mono, with the length set by the sample count: 0.5 s at 22050 Hz is 11025 samples. The amplitude
// of 0.5 stays well inside the range of -1 to 1.
std::shared_ptr<AudioClip> Tone(float seconds, float hz = 440, int rate = 22050) {
    std::vector<float> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(2 * 3.14159265f * hz * static_cast<float>(i) / rate);
    return AudioClip::Create("tone", std::move(s), 1, rate);
}

// A RIFF WAVE image with the given format and raw sample bytes.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                         bool extensible = false) {
    std::vector<uint8_t> out;
    // WAV numbers are little-endian; writing them byte by byte gives the same file on any host.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    uint32_t fmtSize = extensible ? 40 : 16;
    tag("RIFF");
    u32(4 + 8 + fmtSize + 8 + static_cast<uint32_t>(data.size()));
    tag("WAVE");
    tag("LIST");  // an unrelated chunk first, as many writers add
    // The size says 3 but 4 bytes follow, as chunks are padded to an even length. A reader that
    // skips just 3 lands one byte before the fmt tag and loses its place.
    u32(3);
    out.insert(out.end(), {'a', 'b', 'c', 0});  // odd size, padded
    tag("fmt ");
    u32(fmtSize);
    // 0xFFFE announces the extensible layout, and the real format code then comes later, at the
    // start of the sub-format field.
    u16(extensible ? 0xFFFE : format);
    u16(channels);
    u32(rate);
    // Bytes per second, followed by bytes per frame: 24-bit stereo at 8000 Hz gives 48000 and 6.
    u32(rate * channels * bits / 8);
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(bits);
    if (extensible) {
        // The extension is 22 bytes: 2 for the valid bits, 4 for the speaker mask, and 16 for the
        // sub-format, made of the code and 14 more. With these 2 bytes of length and the basic 16,
        // that is the 40 of fmtSize.
        u16(22);
        u16(bits);
        u32(0);
        u16(format);
        out.insert(out.end(), 14, 0);
    }
    // The data chunk comes last and gets no padding. Tests below rely on this when they find its
    // tag and size by counting back from the end.
    tag("data");
    u32(static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(AudioClipTest, WavFormatsDecodeToTheSameSamples) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int channels;
        float first, second;
    };
    float f[2] = {0.5f, -0.25f};
    // The float case needs the raw bytes of the two values, in the order in which the file stores
    // them.
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), f, 8);
    // Each row spells 0.5 and -0.25 in its own format. In 16 bits, 0x4000 is 16384 / 32768 and
    // 0xE000 is -8192 / 32768. Eight-bit samples are unsigned around 128, so 192 gives 64 / 128
    // and 96 gives -32 / 128.
    const std::vector<Case> cases = {
        {"16-bit mono", Wav(1, 1, 8000, 16, {0x00, 0x40, 0x00, 0xE0}), 1, 0.5f, -0.25f},
        {"8-bit mono", Wav(1, 1, 8000, 8, {192, 96}), 1, 0.5f, -0.25f},
        {"24-bit stereo", Wav(1, 2, 8000, 24, {0, 0, 0x40, 0, 0, 0xE0}), 2, 0.5f, -0.25f},
        {"32-bit float", Wav(3, 1, 8000, 32, floats), 1, 0.5f, -0.25f},
        {"extensible 16-bit", Wav(1, 1, 8000, 16, {0x00, 0x40, 0x00, 0xE0}, true), 1, 0.5f, -0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto clip = AudioClip::FromWav(c.file.data(), c.file.size(), error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), 8000);
        // Values are counted over all channels, so one stereo frame makes two, just as two mono
        // frames do.
        ASSERT_EQ(clip->Samples().size(), 2u);
        EXPECT_NEAR(clip->Samples()[0], c.first, 1e-6f);
        EXPECT_NEAR(clip->Samples()[1], c.second, 1e-6f);
    }
}

TEST(AudioClipTest, EncodedWavReadsBackTheSameSound) {
    std::vector<float> stereo = {0, 0.5f, -0.5f, 1, -1, 0.25f};
    auto clip = AudioClip::Create("gen", stereo, 2, 44100);
    ASSERT_TRUE(clip);
    auto bytes = clip->EncodeWav();
    std::string error;
    auto back = AudioClip::FromWav(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->frequency(), 44100);
    ASSERT_EQ(back->Samples().size(), stereo.size());
    // The tolerance is slightly more than one 16-bit step, 1 / 32768, so rounding passes while a
    // wrong scale or a swapped channel does not.
    for (size_t i = 0; i < stereo.size(); ++i) EXPECT_NEAR(back->Samples()[i], stereo[i], 1.0f / 32000);
    // Procedural clips refuse what no device could play.
    EXPECT_EQ(AudioClip::Create("odd", {0, 0, 0}, 2, 44100), nullptr);
    // One value that is not a number is enough to refuse the whole clip.
    EXPECT_EQ(AudioClip::Create("nan", {std::nanf("")}, 1, 44100), nullptr);
    EXPECT_EQ(AudioClip::Create("slow", {0}, 1, 10), nullptr);
}

TEST(AudioClipTest, MalformedWavIsRefused) {
    std::vector<uint8_t> good = Wav(1, 1, 8000, 16, {0, 0, 0, 0});
    // The fmt tag starts at byte 24 and its size at 28, so a cut at 30 falls inside the size
    // field.
    std::vector<uint8_t> truncatedFmt(good.begin(), good.begin() + 30);
    std::vector<uint8_t> noData = good;
    // Twelve bytes from the end is where the data tag stands: 4 of samples, 4 of size and 4 of
    // tag. Renamed, it becomes just another unknown chunk.
    std::memcpy(noData.data() + good.size() - 12, "junk", 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "RIFF"},
        {"not wave", std::vector<uint8_t>(64, 'x'), "RIFF"},
        {"truncated fmt", truncatedFmt, "fmt"},
        {"no data", noData, "data"},
        {"three channels", Wav(1, 3, 8000, 16, {0, 0, 0, 0, 0, 0}), "channels"},
        {"rate too high", Wav(1, 1, 4000000, 16, {0, 0}), "channels"},
        {"12-bit", Wav(1, 1, 8000, 12, {0, 0}), "unsupported"},
        {"mu-law", Wav(7, 1, 8000, 8, {0, 0}), "unsupported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(AudioClip::FromWav(c.file.data(), c.file.size(), error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A data chunk that claims more than the file holds: the file was cut short.
    std::vector<uint8_t> longClaim = Wav(1, 1, 8000, 16, {0, 0x40, 0, 0x40});
    // The size field sits just before the 4 sample bytes, and its last byte is the highest one.
    // The claim becomes 0x7F000004 bytes, far beyond the file.
    longClaim[longClaim.size() - 5] = 0x7F;
    std::string error;
    EXPECT_EQ(AudioClip::FromWav(longClaim.data(), longClaim.size(), error), nullptr);
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
    // A size left unfinished by a streaming writer (all ones) keeps what is there.
    std::vector<uint8_t> unfinished = Wav(1, 1, 8000, 16, {0, 0x40, 0, 0x40});
    // Sets all four bytes of the size field, from the highest down to the lowest.
    for (size_t k = 1; k <= 4; ++k) unfinished[unfinished.size() - 4 - k] = 0xFF;
    auto clip = AudioClip::FromWav(unfinished.data(), unfinished.size(), error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->samples(), 2u);
}

TEST(AudioClipTest, MutatedWavNeverCrashesOrOverreads) {
    std::vector<uint8_t> base = Wav(1, 2, 8000, 16, std::vector<uint8_t>(64, 0x11));
    // The seed is fixed, so a failing round comes back on the next run. The arithmetic wraps at 32
    // bits, which is well defined for unsigned numbers.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> file = base;
        int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) file[next() % 64] = static_cast<uint8_t>(next() >> 24);  // headers live in the first bytes
        // Any length from zero to the full file, so cuts fall inside headers as well as inside
        // samples.
        file.resize(next() % (file.size() + 1));
        std::string error;
        auto clip = AudioClip::FromWav(file.data(), file.size(), error);
        if (clip) {
            // Holds for every supported format, since the smallest sample takes one byte. A
            // decoder that trusted a damaged size field would break it.
            EXPECT_LE(clip->Samples().size() * 1, file.size());  // never more samples than bytes
        } else {
            // A refusal without a reason counts as a failure too.
            EXPECT_FALSE(error.empty());
        }
    }
}

class AudioSourceTest : public EngineTest {
protected:
    AudioSource* source = nullptr;
    void SetUp() override {
        source = CreateObject("Speaker")->AddComponent<AudioSource>();
        source->clip = Tone(0.5f);
    }
    AudioService& service() { return *engine().GetService<AudioService>(); }
    // Frames of 10 ms until the source falls silent; the seconds it played.
    float PlayedFor(float limit = 5) {
        // The limit ends the wait for a source that does not stop, such as a looping one. The
        // sound may end inside a frame, so the result can be up to 10 ms too long, which is why
        // callers allow 0.011.
        float t = 0;
        while (source->isPlaying() && t < limit) {
            env.Frame(0.01f);
            t += 0.01f;
        }
        return t;
    }
};

TEST_F(AudioSourceTest, HeadlessUsesTheNullDeviceAndKeepsTime) {
    EXPECT_STREQ(service().Backend().Name(), "null");
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    env.Frame(0.2f);
    EXPECT_NEAR(source->time(), 0.2f, 1e-4f);
    // 0.2 s of the 0.5 s tone went by in the frame above, which leaves 0.3 s.
    EXPECT_NEAR(PlayedFor(), 0.3f, 0.011f);
    source->loop = true;
    source->Play();
    // Two seconds is four times the length of the tone, so it can still be playing just because it
    // loops.
    env.Frames(20, 0.1f);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PitchScalesPlaybackLength) {
    for (float pitch : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(pitch);
        source->pitch = pitch;
        source->Play();
        // The 0.5 s tone lasts 1 s at half pitch and 0.25 s at double pitch.
        EXPECT_NEAR(PlayedFor(), 0.5f / pitch, 0.011f);
    }
}

TEST_F(AudioSourceTest, OneShotDoesNotStopWhatIsPlaying) {
    source->loop = true;
    source->Play();
    env.Frame(0.1f);
    auto shot = Tone(0.2f);
    source->PlayOneShot(shot, 0.5f);
    source->PlayOneShot(shot, 0.5f);
    // One voice for the loop and one for each shot: the same clip may sound twice at once.
    EXPECT_EQ(source->VoiceCount(), 3u);
    env.Frames(3, 0.1f);
    EXPECT_EQ(source->VoiceCount(), 1u);  // the one-shots ended, the loop goes on
    // 0.1 s before the shots and 0.3 s after make 0.4 s, still within the first pass of 0.5 s. The
    // shots have not moved the source's own time.
    EXPECT_NEAR(source->time(), 0.4f, 1e-4f);
    // Stop ends one-shots too.
    source->PlayOneShot(shot);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, SwitchingOffStopsAndSwitchingOnPlaysOnAwake) {
    source->loop = true;
    source->SetEnabled(false);
    // Playing a disabled source is refused with a warning, and the request is not remembered. What
    // starts it below is playOnAwake.
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(log().Contains("disabled audio source", LogLevel::Warning));
    source->SetEnabled(true);  // playOnAwake: the loop starts as the source comes on
    EXPECT_TRUE(source->isPlaying());
    source->gameObject()->SetActive(false);
    EXPECT_FALSE(source->isPlaying());
    // Without playOnAwake, coming back on does not resume the loop that was cut off.
    source->playOnAwake = false;
    source->gameObject()->SetActive(true);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, NullDeviceSeesPositionPitchAndSettings) {
    source->spatialBlend = 1;
    source->minDistance = 5;
    source->Play();
    // Set after Play on purpose: a frame has to carry changes on to a voice that is already
    // sounding.
    source->transform()->SetPosition({3, 0, 4});
    source->pitch = 1.25f;
    source->volume = 0.5f;
    env.Frame(0.01f);
    // A cast to a reference throws if the backend is another one, so the test cannot go on with
    // the wrong device.
    auto& null = dynamic_cast<NullAudioBackend&>(service().Backend());
    ASSERT_EQ(null.ActiveVoices(), 1u);
    auto* listener = CreateObject("Camera")->AddComponent<AudioListener>();
    listener->transform()->SetPosition({1, 2, 3});
    env.Frame(0.01f);
    EXPECT_EQ(null.Listener().position, Vector3(1, 2, 3));
    // The one voice is the source's: find it through the listener-independent state.
    source->Stop();
    source->Play();
    env.Frame(0.01f);
    // The checks sit inside a search, and without this flag they would pass unseen if no voice
    // were found.
    bool found = false;
    for (uint32_t id = 1; id < 10; ++id)
        if (auto* v = null.Find(id)) {
            found = true;
            EXPECT_EQ(v->params.position, Vector3(3, 0, 4));
            EXPECT_FLOAT_EQ(v->params.pitch, 1.25f);
            EXPECT_FLOAT_EQ(v->params.volume, 0.5f);
            EXPECT_FLOAT_EQ(v->params.minDistance, 5);
            EXPECT_FLOAT_EQ(v->params.spatialBlend, 1);
        }
    EXPECT_TRUE(found);
}

TEST_F(AudioSourceTest, VoicesAreCappedAndTheNewestDropped) {
    auto shot = Tone(1.0f);
    // No frame runs between the calls, so none of the 1 s shots can end and make room. The ten
    // requests over the limit must not add voices.
    for (size_t i = 0; i < AudioService::kMaxVoices + 10; ++i) source->PlayOneShot(shot);
    EXPECT_EQ(service().ActiveVoices(), AudioService::kMaxVoices);
}

TEST_F(AudioSourceTest, NoDeviceFallsBackToNullWithAWarning) {
    auto backend = AudioService::OpenBackend(false, "Shatterbox test device that does not exist");
    EXPECT_STREQ(backend->Name(), "null");
    EXPECT_TRUE(log().Contains("playing silently", LogLevel::Warning));
    // Goes on with the fallback to show that it is a working device: the sound still takes its
    // proper time, though nobody hears it.
    service().UseBackend(std::move(backend));
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(PlayedFor(), 0.5f, 0.011f);
}

TEST_F(AudioSourceTest, SourceFromContentPlaysItsWavOnAwake) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folders.
    fs::path dir = fs::temp_directory_path() / ("shatterbox-audio-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sounds/UI");
    // 4000 bytes make 2000 samples, which is 0.25 s at 8000 Hz.
    std::vector<uint8_t> samples(8000 * 2 / 4, 0x10);  // a quarter second of 16-bit mono at 8 kHz
    auto wav = Wav(1, 1, 8000, 16, samples);
    std::ofstream(dir / "sounds/UI/Click.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
    std::string oldRoot = ContentPaths::Root();
    ContentPaths::SetRoot(dir.string());
    nlohmann::json doc = {{"objects",
                           {{{"name", "Button"},
                             {"components",
                              {{{"type", "AudioSource"}, {"clip", "UI/Click"}, {"volume", 0.5}, {"pitch", 2},
                                {"spatialBlend", 1}, {"minDistance", 5}, {"maxDistance", 50}}}}}}}};
    bool loaded = env.LoadSceneJson(doc);
    doc["objects"][0]["components"][0]["clip"] = "UI/Missing";
    bool refused = !env.LoadSceneJson(doc, "bad.json");
    // Cleaned up before the first assertion, because a failed ASSERT leaves the function and would
    // skip it. The results are kept in the two flags until then.
    ContentPaths::SetRoot(oldRoot);
    fs::remove_all(dir);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(refused);
    // Still found after the second load was refused: a bad scene does not take away the one before
    // it.
    auto* button = engine().Find("Button")->GetComponent<AudioSource>();
    ASSERT_TRUE(button->clip);
    EXPECT_FLOAT_EQ(button->clip->length(), 0.25f);
    EXPECT_FLOAT_EQ(button->minDistance, 5);
    EXPECT_TRUE(button->isPlaying());  // playOnAwake
    // PlayedFor watches this member, so it is pointed at the loaded source. At pitch 2 the 0.25 s
    // clip lasts 0.125 s.
    source = button;
    EXPECT_NEAR(PlayedFor(), 0.125f, 0.011f);
}

class LoopbackTest : public AudioSourceTest {
protected:
    OpenAlBackend* loopback = nullptr;
    void SetUp() override {
        AudioSourceTest::SetUp();
        std::string error;
        auto b = OpenAlBackend::OpenLoopback(22050, error);
        // Skipping in SetUp also skips the test body, so the tests may use loopback without
        // checking it.
        if (!b) GTEST_SKIP() << error;
        // Taken before the move; afterwards the service holds the backend and this is just a view
        // of it.
        loopback = b.get();
        service().UseBackend(std::move(b));
    }
    // Sum of squares of each channel over what was rendered.
    std::pair<double, double> Energy() const {
        double l = 0, r = 0;
        const auto& s = loopback->Rendered();
        // The samples alternate between left and right, and the bound keeps the pair whole if the
        // count is odd.
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            l += s[i] * s[i];
            r += s[i + 1] * s[i + 1];
        }
        return {l, r};
    }
};

TEST_F(LoopbackTest, PitchChangesThePlaybackLength) {
    for (float pitch : {1.0f, 2.0f}) {
        SCOPED_TRACE(pitch);
        source->pitch = pitch;
        source->Play();
        // Two frames of tolerance here, against one for the null device.
        EXPECT_NEAR(PlayedFor(), 0.5f / pitch, 0.021f);
    }
    auto [l, r] = Energy();
    EXPECT_GT(l + r, 1.0);  // something was heard
}

TEST_F(LoopbackTest, PositionalSoundPansToItsSideAndFallsOffPastMinDistance) {
    auto* listener = CreateObject("Camera")->AddComponent<AudioListener>();
    listener->transform()->SetPosition({0, 0, 0});
    source->spatialBlend = 1;
    source->minDistance = 1;
    source->loop = true;
    source->transform()->SetPosition({4, 0, 0});  // to the listener's right (x right, z forward)
    source->Play();
    env.Frames(10, 0.02f);
    auto [l, r] = Energy();
    // Energy is a sum over time, so each measurement in this test renders the same 0.2 s and
    // clears the buffer first.
    EXPECT_GT(r, 2 * l);
    double nearEnergy = l + r;
    // Turning the listener around puts the sound on the left.
    loopback->ClearRendered();
    listener->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    // One frame lets the turn take effect, and what it rendered is thrown away so that no sound
    // from the old direction is counted.
    env.Frame(0.02f);
    loopback->ClearRendered();
    env.Frames(10, 0.02f);
    auto [l2, r2] = Energy();
    EXPECT_GT(l2, 2 * r2);
    // Eight times as far: much quieter.
    loopback->ClearRendered();
    // The listener stays turned, so both channels are added up and the side no longer matters. As
    // before, one frame is rendered and dropped after the move.
    source->transform()->SetPosition({32, 0, 0});
    env.Frame(0.02f);
    loopback->ClearRendered();
    env.Frames(10, 0.02f);
    auto [l3, r3] = Energy();
    EXPECT_LT(l3 + r3, nearEnergy / 10);
}

TEST_F(AudioSourceTest, PlaybackDeviceWhenOneOpens) {
    std::string error;
    auto device = OpenAlBackend::OpenDevice("", error);
    // Many build machines have no sound card, so a missing device is no failure. On a real one
    // just the playing state is checked, not the timing.
    if (!device) GTEST_SKIP() << error;
    EXPECT_STREQ(device->Name(), "openal");
    service().UseBackend(std::move(device));
    source->loop = true;
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

// Each peer thread has its own engine and its own OpenAL context; one must not play into the other.
TEST(AudioPeersTest, LoopbackDevicesOnTwoThreadsKeepTheirOwnVoices) {
    // Each thread writes to its own element, and the results are read after both have been joined,
    // so no lock is needed.
    float played[2] = {0, 0};
    bool skipped[2] = {false, false};
    auto peer = [&](int index) {
        // Built inside the thread, so that the engine and the context opened below belong to it.
        HeadlessEngine env;
        std::string error;
        auto backend = OpenAlBackend::OpenLoopback(22050, error);
        if (!backend) {
            // A skip from here would just leave this function, so the flag hands it to the main
            // thread.
            skipped[index] = true;
            return;
        }
        env.engine().GetService<AudioService>()->UseBackend(std::move(backend));
        auto* source = env.engine().CreateObject("Speaker")->AddComponent<AudioSource>();
        source->clip = Tone(0.4f);
        // Different pitches give different lengths, 0.4 s and 0.2 s. If one peer drove or stopped
        // the other's voices, at least one of the times would be off.
        source->pitch = index == 0 ? 1.0f : 2.0f;
        source->Play();
        // The cap of 2 s keeps a voice that does not end from blocking the join.
        while (source->isPlaying() && played[index] < 2) {
            env.Frame(0.01f);
            played[index] += 0.01f;
        }
    };
    std::thread a(peer, 0), b(peer, 1);
    a.join();
    b.join();
    if (skipped[0] || skipped[1]) GTEST_SKIP() << "no loopback device";
    EXPECT_NEAR(played[0], 0.4f, 0.021f);
    EXPECT_NEAR(played[1], 0.2f, 0.021f);
}

}  // namespace
