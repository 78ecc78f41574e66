/*
 * Gives each engine an audio service that picks a device, admits voices up to a limit and drives
 * the device once per frame. BeginFrame moves the device's clock; Render passes on the listener
 * and then has each source sync its voices, in that order because voices are placed against the
 * listener. Sources and listeners add and remove themselves, and references that have gone null
 * are skipped or dropped.
 */
#include "platform/audio/AudioService.h"

#include <algorithm>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/audio/openal/OpenAlBackend.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

// The comma expression runs the registration during static initialisation and leaves the constant
// true.
static const bool registered = (Engine::RegisterServiceInstaller(600, "audio", [](Engine& e) {
                                    e.AddService(std::make_unique<AudioService>(AudioService::OpenBackend(e.IsHeadless())));
                                }),
                                true);

namespace {
template <class T>
void Drop(std::vector<Ref<T>>& list, T* item) {
    // Also sweeps out references whose object is already gone.
    list.erase(std::remove_if(list.begin(), list.end(), [item](const Ref<T>& r) { return !r || r.get() == item; }),
               list.end());
}
}  // namespace

AudioService::AudioService(std::unique_ptr<AudioBackend> backend)
    : device(backend ? std::move(backend) : std::make_unique<NullAudioBackend>()) {}

AudioService::~AudioService() = default;

std::unique_ptr<AudioBackend> AudioService::OpenBackend(bool headless, const std::string& deviceName) {
    if (headless) return std::make_unique<NullAudioBackend>();
    std::string error;
    if (auto al = OpenAlBackend::OpenDevice(deviceName, error)) return al;
    Log::Warning("Audio: " + error + "; playing silently");
    return std::make_unique<NullAudioBackend>();
}

void AudioService::UseBackend(std::unique_ptr<AudioBackend> backend) {
    // Voices are stopped while their own device is still there. Ids mean nothing to another
    // device, and an old one could match an unrelated new voice.
    for (auto& s : sources)
        if (AudioSource* src = s.get()) src->StopAll();
    device = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

AudioBackend::VoiceId AudioService::StartVoice(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params,
                                               float startSeconds) {
    if (!clip) return 0;
    if (ActiveVoices() >= kMaxVoices) return 0;  // a flood of sounds drops the newest, on every device alike
    return device->Start(clip, params, startSeconds);
}

// Asks the device about each voice, so one that has ended frees its place before its source's next
// Sync.
size_t AudioService::ActiveVoices() const {
    size_t n = 0;
    for (auto& s : sources)
        if (AudioSource* src = s.get()) n += src->VoiceCount();
    return n;
}

void AudioService::AddSource(AudioSource* source) {
    for (auto& s : sources)
        if (s.get() == source) return;
    sources.emplace_back(source);
}
void AudioService::RemoveSource(AudioSource* source) { Drop(sources, source); }
void AudioService::AddListener(AudioListener* listener) {
    for (auto& l : listeners)
        if (l.get() == listener) return;
    listeners.emplace_back(listener);
}
void AudioService::RemoveListener(AudioListener* listener) { Drop(listeners, listener); }

void AudioService::BeginFrame() { device->Advance(Time::unscaledDeltaTime); }

void AudioService::Render() {
    ListenerParams lp;
    lp.volume = AudioListener::volume;
    // The first active listener wins. With none, position and rotation keep their defaults, while
    // the master volume still applies.
    for (auto& l : listeners)
        if (AudioListener* listener = l.get(); listener && listener->isActiveAndEnabled()) {
            lp.position = listener->transform()->position();
            lp.rotation = listener->transform()->rotation();
            break;
        }
    device->SetListener(lp);
    sources.erase(std::remove_if(sources.begin(), sources.end(), [](const Ref<AudioSource>& s) { return !s; }),
                  sources.end());
    for (auto& s : sources)
        if (AudioSource* src = s.get()) src->Sync(*this);
}
