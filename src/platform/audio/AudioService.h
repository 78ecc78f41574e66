// The audio service: owns the device backend (OpenAL Soft, or the silent null device) and steps sources and the listener.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/scene/EngineService.h"
#include "platform/scene/Ref.h"

class AudioSource;
class AudioListener;

class AudioService final : public EngineService {
public:
    explicit AudioService(std::unique_ptr<AudioBackend> backend);
    ~AudioService() override;

    // Headless gives the null device; otherwise OpenAL's device (default when empty), and the null device
    // with a warning when that does not open.
    static std::unique_ptr<AudioBackend> OpenBackend(bool headless, const std::string& deviceName = "");
    // Replaces the device; whatever was playing stops.
    void UseBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& Backend() { return *device; }

    // A new voice, or 0 when the clip cannot play or every voice is in use.
    AudioBackend::VoiceId StartVoice(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params,
                                     float startSeconds = 0);
    size_t ActiveVoices() const;
    static constexpr size_t kMaxVoices = 128;  // below OpenAL Soft's default source limit

    void AddSource(AudioSource* source);
    void RemoveSource(AudioSource* source);
    void AddListener(AudioListener* listener);
    void RemoveListener(AudioListener* listener);

    void BeginFrame() override;  // moves the device's clock by the real time of the frame
    void Render() override;      // positions and settings after the frame's movement

private:
    std::unique_ptr<AudioBackend> device;
    std::vector<Ref<AudioSource>> sources;
    std::vector<Ref<AudioListener>> listeners;
};
