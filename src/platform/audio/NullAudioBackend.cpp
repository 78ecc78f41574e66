/*
 * Plays voices on a clock alone, with no sound. Start stores a voice, Update replaces its
 * settings, and Advance moves its time and removes it at the end of its clip. Being in the map is
 * what makes a voice active, so calls with an ended id find nothing.
 */
#include "platform/audio/NullAudioBackend.h"

#include <cmath>

AudioBackend::VoiceId NullAudioBackend::Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params,
                                              float startSeconds) {
    if (!clip || clip->samples() == 0) return 0;
    VoiceId id = nextId++;
    // Skips 0 when the counter wraps, as 0 means no voice.
    if (nextId == 0) nextId = 1;
    Voice v;
    v.clip = clip;
    v.params = params;
    v.params.pitch = ClampPitch(params.pitch);
    v.time = std::isfinite(startSeconds) ? std::fmax(0.0f, std::fmin(startSeconds, clip->length())) : 0.0f;
    voices[id] = std::move(v);
    return id;
}

void NullAudioBackend::Update(VoiceId voice, const VoiceParams& params) {
    auto it = voices.find(voice);
    if (it == voices.end()) return;
    it->second.params = params;
    it->second.params.pitch = ClampPitch(params.pitch);
}

void NullAudioBackend::SetPaused(VoiceId voice, bool paused) {
    if (auto it = voices.find(voice); it != voices.end()) it->second.paused = paused;
}

float NullAudioBackend::Time(VoiceId voice) const {
    auto it = voices.find(voice);
    return it == voices.end() ? 0.0f : it->second.time;
}

const NullAudioBackend::Voice* NullAudioBackend::Find(VoiceId voice) const {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
}

void NullAudioBackend::Advance(float seconds) {
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0)) return;
    for (auto it = voices.begin(); it != voices.end();) {
        Voice& v = it->second;
        float length = v.clip->length();
        if (!v.paused) v.time += seconds * v.params.pitch;
        if (v.time >= length) {
            if (v.params.loop && length > 0) {
                // Keeps the overshoot: a 2 s clip at 1.5 s, moved 0.5 s at pitch 2, reaches 2.5
                // and goes on from 0.5. One long step may span several rounds.
                v.time = std::fmod(v.time, length);
            } else {
                it = voices.erase(it);
                continue;
            }
        }
        ++it;
    }
}
