// Silent audio device for headless runs and tests: voices keep time exactly as a real device would play them.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioClip.h"

class NullAudioBackend final : public AudioBackend {
public:
    struct Voice {
        std::shared_ptr<AudioClip> clip;
        VoiceParams params;
        float time = 0;
        bool paused = false;
    };

    const char* Name() const override { return "null"; }
    VoiceId Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params, float startSeconds) override;
    void Update(VoiceId voice, const VoiceParams& params) override;
    void Stop(VoiceId voice) override { voices.erase(voice); }
    void SetPaused(VoiceId voice, bool paused) override;
    bool IsActive(VoiceId voice) const override { return voices.count(voice) != 0; }
    float Time(VoiceId voice) const override;
    void SetListener(const ListenerParams& l) override { listener = l; }
    void Advance(float seconds) override;

    // What a test may check: the voice as last updated, or null once it ended.
    const Voice* Find(VoiceId voice) const;
    const ListenerParams& Listener() const { return listener; }
    size_t ActiveVoices() const { return voices.size(); }

private:
    std::unordered_map<VoiceId, Voice> voices;
    ListenerParams listener;
    VoiceId nextId = 1;
};
