// Plays clips from its object's position: one main clip (Play/Stop, looping) plus any number of one-shots.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"

class AudioService;

class AudioSource final : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;         // 0..1
    float pitch = 1;          // playback rate, also of one-shots already playing
    bool loop = false;
    bool playOnAwake = true;  // plays `clip` whenever the source becomes enabled and active
    bool mute = false;
    float spatialBlend = 0;   // 0: heard as at the listener; 1: fully positional
    float minDistance = 1;    // metres at full volume
    float maxDistance = 500;  // metres after which the volume falls no further

    void Play();
    void Stop();  // the main clip and every one-shot
    void Pause();
    void UnPause();
    // Plays `oneShotClip` once at volume × volumeScale, leaving whatever the source already plays untouched.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShotClip, float volumeScale = 1);

    // True while the main clip or any one-shot is playing (a paused clip counts).
    bool isPlaying() const;
    // Seconds into the main clip.
    float time() const;
    size_t VoiceCount() const;

    // The service pushes position and settings to the device once per frame.
    void Sync(AudioService& service);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    struct OneShot {
        AudioBackend::VoiceId voice = 0;
        float volumeScale = 1;
    };
    AudioBackend::VoiceId mainVoice = 0;
    bool paused = false;
    bool heldByListener = false;  // AudioListener::pause held this source's voices at the last sync
    std::vector<OneShot> oneShots;
    bool registered = false;
    std::set<std::string> warned;

    AudioService* Service() const;
    VoiceParams Params(float volumeScale) const;
    void WarnOnce(const std::string& text);
    void StopAll();
    friend class AudioService;  // drops voice ids when the backend is replaced
};
