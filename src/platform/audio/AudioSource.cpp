/*
 * Plays a component's clips as device voices: one main voice, restarted by Play, and a list of
 * one-shots that run beside it. Play and PlayOneShot get voice ids from the service, and Sync,
 * called each frame, forgets ended voices, applies the listener's pause and pushes fresh settings.
 * The source holds only ids, and the device decides whether they are still active. Enabling
 * registers the source with the service; disabling stops all its voices and takes it out again.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioService.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

static const auto reg = ComponentType<AudioSource>("AudioSource")
                            .Field("clip", &AudioSource::clip)
                            .Field("volume", &AudioSource::volume)
                            .Field("pitch", &AudioSource::pitch)
                            .Field("loop", &AudioSource::loop)
                            .Field("playOnAwake", &AudioSource::playOnAwake)
                            .Field("mute", &AudioSource::mute)
                            .Field("spatialBlend", &AudioSource::spatialBlend)
                            .Field("minDistance", &AudioSource::minDistance)
                            .Field("maxDistance", &AudioSource::maxDistance);

AudioService* AudioSource::Service() const {
    Engine* e = Engine::current();
    return e ? e->GetService<AudioService>() : nullptr;
}

void AudioSource::WarnOnce(const std::string& text) {
    // Each text is logged once per source, and after 16 different texts nothing more is logged,
    // which bounds the set.
    if (warned.size() < 16 && warned.insert(text).second) Log::Warning("AudioSource: " + text, gameObject());
}

VoiceParams AudioSource::Params(float volumeScale) const {
    VoiceParams p;
    p.position = transform()->position();
    // A non-finite volume or scale counts as silence. The scale has no upper limit, so volume 1
    // with scale 2 gives a gain of 2. Pitch and distances pass through as they are.
    float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    float s = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
    p.volume = mute ? 0.0f : v * s;
    p.pitch = pitch;
    p.loop = loop;
    p.spatialBlend = std::isfinite(spatialBlend) ? std::clamp(spatialBlend, 0.0f, 1.0f) : 0.0f;
    p.minDistance = minDistance;
    p.maxDistance = maxDistance;
    return p;
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) return WarnOnce("can not play a disabled audio source");
    AudioService* service = Service();
    if (!service) return;
    // The old voice goes first, so Play restarts the clip and the freed place counts towards the
    // voice limit. This happens even when `clip` is null; one-shots play on.
    if (mainVoice) service->Backend().Stop(mainVoice);
    mainVoice = 0;
    paused = false;
    if (!clip) return;
    mainVoice = service->StartVoice(clip, Params(1));
}

void AudioSource::StopAll() {
    AudioService* service = Service();
    if (service) {
        if (mainVoice) service->Backend().Stop(mainVoice);
        for (auto& o : oneShots) service->Backend().Stop(o.voice);
    }
    // The ids are forgotten even when no service is left to stop them.
    mainVoice = 0;
    paused = false;
    oneShots.clear();
}

void AudioSource::Stop() { StopAll(); }

// Affects the main voice alone; one-shots go on. `paused` is kept apart from the device's state so
// that Sync can restore it after a listener pause.
void AudioSource::Pause() {
    AudioService* service = Service();
    if (!service || !mainVoice) return;
    service->Backend().SetPaused(mainVoice, true);
    paused = true;
}

void AudioSource::UnPause() {
    AudioService* service = Service();
    if (!service || !mainVoice) return;
    service->Backend().SetPaused(mainVoice, false);
    paused = false;
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShotClip, float volumeScale) {
    if (!oneShotClip) return;
    if (!isActiveAndEnabled()) return WarnOnce("can not play a disabled audio source");
    AudioService* service = Service();
    if (!service) return;
    VoiceParams p = Params(volumeScale);
    p.loop = false;
    // The scale is stored with the voice because Sync works out the gain anew each frame from the
    // source's current volume.
    if (auto voice = service->StartVoice(oneShotClip, p)) oneShots.push_back({voice, volumeScale});
}

bool AudioSource::isPlaying() const {
    AudioService* service = Service();
    if (!service) return false;
    auto& backend = service->Backend();
    if (mainVoice && backend.IsActive(mainVoice)) return true;
    for (auto& o : oneShots)
        if (backend.IsActive(o.voice)) return true;
    return false;
}

float AudioSource::time() const {
    AudioService* service = Service();
    return service && mainVoice ? service->Backend().Time(mainVoice) : 0.0f;
}

size_t AudioSource::VoiceCount() const {
    AudioService* service = Service();
    if (!service) return 0;
    auto& backend = service->Backend();
    size_t n = mainVoice && backend.IsActive(mainVoice) ? 1 : 0;
    for (auto& o : oneShots) n += backend.IsActive(o.voice) ? 1 : 0;
    return n;
}

void AudioSource::Sync(AudioService& service) {
    auto& backend = service.Backend();
    // Ended voices are dropped first, so the steps below deal only with ids the device still
    // knows.
    if (mainVoice && !backend.IsActive(mainVoice)) mainVoice = 0;
    oneShots.erase(std::remove_if(oneShots.begin(), oneShots.end(),
                                  [&](const OneShot& o) { return !backend.IsActive(o.voice); }),
                   oneShots.end());
    const bool hold = AudioListener::pause;
    // Runs on every frame of the hold, which also catches voices started meanwhile, and once more
    // on release. On release `hold` is false, so the main voice falls back to its own `paused`
    // while one-shots resume.
    if (hold || heldByListener) {
        if (mainVoice) backend.SetPaused(mainVoice, hold || paused);
        for (auto& o : oneShots) backend.SetPaused(o.voice, hold);
        heldByListener = hold;
    }
    if (mainVoice) backend.Update(mainVoice, Params(1));
    for (auto& o : oneShots) {
        VoiceParams p = Params(o.volumeScale);
        // Params copies the source's `loop`, which would keep a one-shot going for good.
        p.loop = false;
        backend.Update(o.voice, p);
    }
}

void AudioSource::OnEnable() {
    // Registered before Play, so the service already counts this source's voices.
    if (AudioService* service = Service(); service && !registered) {
        service->AddSource(this);
        registered = true;
    }
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    StopAll();
    if (AudioService* service = Service(); service && registered) service->RemoveSource(this);
    registered = false;
}

// May follow OnDisable: by then there are no voices and `registered` is false, so nothing is left
// to do.
void AudioSource::OnKilled() { OnDisable(); }
