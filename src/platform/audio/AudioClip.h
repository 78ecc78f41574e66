// Sound sample data: loaded from WAV content or made from samples in code (procedural sounds, tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Asset.h"

class AudioClip final : public Asset {
public:
    std::string name;

    int frequency() const { return sampleRate; }
    int channels() const { return channelCount; }
    // Sample frames (one value per channel each).
    size_t samples() const { return channelCount > 0 ? data.size() / static_cast<size_t>(channelCount) : 0; }
    float length() const { return sampleRate > 0 ? static_cast<float>(samples()) / static_cast<float>(sampleRate) : 0; }
    // Interleaved samples in -1..1.
    const std::vector<float>& Samples() const { return data; }
    // Unique for the life of the process, so backends can cache their buffers per clip.
    uint64_t id() const { return serial; }

    // Mono or stereo at 1000..192000 Hz; null, with a warning, for anything else or non-finite samples.
    static std::shared_ptr<AudioClip> Create(std::string clipName, std::vector<float> interleaved, int channels,
                                             int frequency);
    // RIFF WAVE: PCM 8, 16, 24 or 32 bit, or 32-bit float; mono or stereo. Null with `error` set otherwise.
    static std::shared_ptr<AudioClip> FromWav(const uint8_t* bytes, size_t size, std::string& error);
    // 16-bit PCM RIFF WAVE of this clip, for tools that write generated sounds.
    std::vector<uint8_t> EncodeWav() const;
    // Content files are content/sounds/<path>.wav.
    static std::shared_ptr<AudioClip> LoadWavFile(const std::string& file, std::string& error);

    static constexpr size_t kMaxFileBytes = 64u << 20;

private:
    AudioClip();
    std::vector<float> data;
    int channelCount = 0;
    int sampleRate = 0;
    uint64_t serial = 0;
};
