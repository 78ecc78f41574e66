// Audio through OpenAL Soft: a playback device, or a loopback device that renders on demand (deterministic, for tests).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

class OpenAlBackend final : public AudioBackend {
public:
    // An empty name opens the default device. Null with `error` set when no device or context can be had.
    static std::unique_ptr<OpenAlBackend> OpenDevice(const std::string& deviceName, std::string& error);
    // Stereo float output at `frequency` Hz, produced only by Advance: the mix of `seconds` each call.
    static std::unique_ptr<OpenAlBackend> OpenLoopback(int frequency, std::string& error);
    ~OpenAlBackend() override;

    const char* Name() const override { return loopback ? "openal-loopback" : "openal"; }
    VoiceId Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params, float startSeconds) override;
    void Update(VoiceId voice, const VoiceParams& params) override;
    void Stop(VoiceId voice) override;
    void SetPaused(VoiceId voice, bool paused) override;
    bool IsActive(VoiceId voice) const override;
    float Time(VoiceId voice) const override;
    void SetListener(const ListenerParams& listener) override;
    void Advance(float seconds) override;

    // Loopback only: the interleaved stereo samples rendered so far (kept up to kMaxCaptureSeconds).
    const std::vector<float>& Rendered() const { return captured; }
    void ClearRendered() { captured.clear(); }
    int frequency() const { return outputFrequency; }

    static constexpr float kMaxCaptureSeconds = 30;

private:
    struct Impl;
    // A backend on an opened device and its context (ALCdevice*, ALCcontext*: the header stays free of AL).
    static std::unique_ptr<OpenAlBackend> Wrap(void* device, void* context);
    OpenAlBackend();
    std::unique_ptr<Impl> impl;
    bool loopback = false;
    int outputFrequency = 0;
    double frameCarry = 0;  // fractions of a frame not yet rendered
    std::vector<float> captured;
};
