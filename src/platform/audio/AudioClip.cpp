/*
 * Turns WAV bytes or raw float samples into clips, and clips back into 16-bit WAV. A content path
 * goes through the registered loader to LoadWavFile, which reads the whole file and hands it to
 * FromWav; that walks the chunks, scales the samples to floats and ends in Create. Every clip is
 * built in Create, so channel count, rate, whole frames and finite samples are enforced there for
 * both routes. The only state shared between clips is the serial counter.
 */
#include "platform/audio/AudioClip.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"

namespace {
// Atomic, so clips made on different threads still get distinct ids. An id is not reused when its
// clip dies, as a pointer could be, which is what makes it fit as a cache key.
std::atomic<uint64_t> nextSerial{1};

// Little-endian whatever the host: 44 AC 00 00 gives 0xAC44 = 44100. The top byte is made unsigned
// before its shift because as an int it could run into the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ValidFormat(int channels, int frequency) {
    return (channels == 1 || channels == 2) && frequency >= 1000 && frequency <= 192000;
}

// The loader is registered as a side effect of initialising this constant. FromWav leaves the name
// empty, so the content path is filled in here.
const bool registered = [] {
    Assets::RegisterLoader<AudioClip>([](const std::string& path, std::string& error) {
        auto clip = AudioClip::LoadWavFile(ContentPaths::Resolve("sounds/" + path + ".wav"), error);
        if (clip) clip->name = path;
        return clip;
    });
    return true;
}();
}  // namespace

AudioClip::AudioClip() : serial(nextSerial++) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string clipName, std::vector<float> interleaved, int channels,
                                             int frequency) {
    // The format test must come first: it rules out zero channels before the modulo divides by
    // them.
    if (!ValidFormat(channels, frequency) || interleaved.size() % static_cast<size_t>(channels) != 0) {
        Log::Warning("AudioClip.Create('" + clipName + "'): needs 1 or 2 channels, 1000..192000 Hz and whole frames");
        return nullptr;
    }
    // NaN has to be caught before the clamp, since fmin and fmax return their other argument for
    // it and would turn it into full scale.
    for (float& s : interleaved) {
        if (!std::isfinite(s)) {
            Log::Warning("AudioClip.Create('" + clipName + "'): samples must be finite");
            return nullptr;
        }
        s = std::fmax(-1.0f, std::fmin(1.0f, s));
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::move(clipName);
    clip->data = std::move(interleaved);
    clip->channelCount = channels;
    clip->sampleRate = frequency;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromWav(const uint8_t* bytes, size_t size, std::string& error) {
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return nullptr;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    size_t pos = 12;
    // Each chunk is a 4-byte tag, a 4-byte size and a body; the loop needs all 8 header bytes to
    // be there. Unknown chunks are stepped over.
    while (pos + 8 <= size) {
        uint32_t chunk = U32(bytes + pos + 4);
        const uint8_t* body = bytes + pos + 8;
        size_t avail = size - pos - 8;
        // 16 bytes is the least that covers the bits field at offset 14; the extensible tag at 24
        // needs 26.
        if (std::memcmp(bytes + pos, "fmt ", 4) == 0) {
            if (chunk < 16 || chunk > avail) {
                error = "broken fmt chunk";
                return nullptr;
            }
            format = U16(body);
            channels = U16(body + 2);
            rate = U32(body + 4);
            bits = U16(body + 14);
            if (format == 0xFFFE && chunk >= 26) format = U16(body + 24);  // extensible: the sub-format's tag
        } else if (std::memcmp(bytes + pos, "data", 4) == 0) {
            // Writers that stream leave the size unfinished (0 or all ones): what is there is the data. Any other
            // size beyond the file means the file was cut short.
            bool unfinished = chunk == 0 || chunk == 0xFFFFFFFFu;
            if (!unfinished && chunk > avail) {
                error = "cut short: the data chunk claims " + std::to_string(chunk) + " bytes and " +
                        std::to_string(avail) + " are there";
                return nullptr;
            }
            samples = body;
            sampleBytes = unfinished ? avail : static_cast<size_t>(chunk);
        }
        // A body that runs past the end stops the walk, so pos never leaps beyond the buffer by
        // more than the pad byte.
        if (chunk > avail || chunk == 0xFFFFFFFFu) break;
        // Bodies are padded to even length: a 5-byte chunk at 12 puts the next one at 12 + 8 + 5 +
        // 1 = 26.
        pos += 8 + static_cast<size_t>(chunk) + (chunk & 1);
    }
    if (format == 0) {
        error = "no fmt chunk";
        return nullptr;
    }
    if (!samples) {
        error = "no data chunk";
        return nullptr;
    }
    bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) {
        error = "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits";
        return nullptr;
    }
    // The rate is capped before the cast so that a huge unsigned value cannot turn negative; the
    // cap is itself out of range and is refused.
    if (!ValidFormat(channels, static_cast<int>(std::min<uint32_t>(rate, 1u << 30)))) {
        error = "needs 1 or 2 channels at 1000..192000 Hz";
        return nullptr;
    }
    size_t width = static_cast<size_t>(bits / 8);
    size_t count = sampleBytes / width;
    // Drops an incomplete last frame, which Create would refuse: 10 bytes of 16-bit stereo hold 5
    // values, and 4 are kept.
    count -= count % static_cast<size_t>(channels);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = samples + i * width;
        float v = 0;
        if (flt) {
            uint32_t u = U32(p);
            std::memcpy(&v, &u, 4);
            // One bad float becomes silence here; passed on, it would make Create reject the whole
            // clip.
            if (!std::isfinite(v)) v = 0;
        } else if (bits == 8) {
            // 8-bit WAV is unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
            v = (static_cast<int>(p[0]) - 128) / 128.0f;
        } else if (bits == 16) {
            v = static_cast<int16_t>(U16(p)) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes fill the top of the word, then the signed shift brings the sign down
            // with them: FF FF FF becomes -1.
            int32_t s = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<uint32_t>(p[2]) << 24)) >> 8;
            v = static_cast<float>(s) / 8388608.0f;
        } else {
            v = static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
        }
        out[i] = v;
    }
    auto clip = Create("", std::move(out), channels, static_cast<int>(rate));
    if (!clip) error = "bad samples";
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadWavFile(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": file not found";
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure, hence the test for a negative size. The limit is checked before
    // the buffer is allocated.
    auto size = in.tellg();
    in.seekg(0);
    if (size < 0 || static_cast<size_t>(size) > kMaxFileBytes) {
        error = file + ": file too large";
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    auto clip = FromWav(bytes.data(), bytes.size(), error);
    if (!clip) error = file + ": " + error;
    return clip;
}

// Writes a fixed 44-byte header and then the samples. The RIFF size leaves out its own 8 bytes,
// hence 36: one second of mono at 44100 Hz has 88200 data bytes and a RIFF size of 88236.
std::vector<uint8_t> AudioClip::EncodeWav() const {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    auto dataBytes = static_cast<uint32_t>(data.size() * 2);
    auto channels = static_cast<uint16_t>(channelCount);
    out.reserve(44 + dataBytes);
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate) * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    // Scaling by 32767 keeps +1 within int16. FromWav divides by 32768, so a full-scale sample
    // comes back as about 0.99997.
    for (float v : data) u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0f))));
    return out;
}
