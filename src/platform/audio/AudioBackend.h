// What the audio service asks of a sound device: voices that play clips at positions, and one listener.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"

class AudioClip;

// Everything a voice needs each frame; positions in world space (metres).
struct VoiceParams {
    Vector3 position;
    float volume = 1;        // linear gain, 0 and up
    float pitch = 1;         // playback rate; kept within [kMinPitch, kMaxPitch]
    bool loop = false;
    float spatialBlend = 0;  // 0 heard as at the listener, 1 fully positional
    float minDistance = 1;   // metres of full volume; beyond it the volume falls as minDistance / distance
    float maxDistance = 500; // metres after which the volume no longer falls
};

struct ListenerParams {
    Vector3 position;
    Quaternion rotation;
    float volume = 1;
};

class AudioBackend {
public:
    using VoiceId = uint32_t;  // 0 is never a voice
    static constexpr float kMinPitch = 0.01f;
    static constexpr float kMaxPitch = 10.0f;

    virtual ~AudioBackend() = default;
    virtual const char* Name() const = 0;

    // Starts `clip` at `startSeconds` into it; 0 when it cannot play.
    virtual VoiceId Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params, float startSeconds) = 0;
    virtual void Update(VoiceId voice, const VoiceParams& params) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void SetPaused(VoiceId voice, bool paused) = 0;
    // Playing or paused, not yet at its end.
    virtual bool IsActive(VoiceId voice) const = 0;
    // Seconds into the clip.
    virtual float Time(VoiceId voice) const = 0;
    // Voices placed relative to the listener follow it at their next Update.
    virtual void SetListener(const ListenerParams& listener) = 0;
    // Once per frame with the real time that passed: the null device moves its clocks, a loopback device renders.
    virtual void Advance(float seconds) = 0;

    static float ClampPitch(float pitch) {
        if (!(pitch >= kMinPitch)) return kMinPitch;  // also NaN
        return pitch > kMaxPitch ? kMaxPitch : pitch;
    }
};
