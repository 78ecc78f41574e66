/*
 * Plays voices through OpenAL, on a real device or on a loopback device that renders into memory.
 * Start uploads a clip once into a cached buffer and gives each voice its own AL source; Update
 * and Apply turn voice settings into source properties. Positions are handed over relative to the
 * listener, so SetListener must come before the frame's Updates. Advance renders loopback output,
 * then frees ended sources and buffers without a clip. AL calls act on the current context, so the
 * methods make this backend's context current before them.
 */
#include "platform/audio/openal/OpenAlBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/audio/AudioClip.h"

namespace {
using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using RenderSamplesFn = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

// A weak reference, so the cache does not keep a clip alive; Advance deletes the buffer once the
// clip is gone.
struct Buffer {
    ALuint name = 0;
    std::weak_ptr<AudioClip> clip;
};
struct Source {
    ALuint name = 0;
    std::shared_ptr<AudioClip> clip;  // keeps the buffer's clip alive while it plays
    VoiceParams params;
};
}  // namespace

struct OpenAlBackend::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    SetThreadContextFn setThreadContext = nullptr;
    RenderSamplesFn renderSamples = nullptr;
    std::unordered_map<uint64_t, Buffer> buffers;
    std::unordered_map<VoiceId, Source> sources;
    ListenerParams listener;
    VoiceId nextId = 1;

    // Several engines (peers) may each hold a context, one per thread.
    void MakeCurrent() const {
        // Without the thread-local extension the context is current for the whole process, so
        // another backend may have replaced it since the last call.
        if (setThreadContext)
            setThreadContext(context);
        else
            alcMakeContextCurrent(context);
    }

    // Uploads a clip's samples as 16-bit on first use and returns the cached buffer afterwards.
    // Returns 0 on failure and caches nothing then, so a later Start tries again.
    ALuint BufferFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers.find(clip->id());
        if (it != buffers.end()) return it->second.name;
        const auto& in = clip->Samples();
        std::vector<int16_t> pcm(in.size());
        for (size_t i = 0; i < in.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(in[i] * 32767.0f));
        // Clears any older error, so the checks below report only these calls.
        alGetError();
        ALuint b = 0;
        alGenBuffers(1, &b);
        if (alGetError() != AL_NO_ERROR) return 0;
        alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip->frequency());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &b);
            return 0;
        }
        buffers[clip->id()] = Buffer{b, clip};
        return b;
    }

    // OpenAL has no spatial blend: the source is placed relative to the listener, pulled towards it by 1 - blend,
    // which fades both the panning and the distance fall-off.
    void Apply(const Source& s) const {
        const VoiceParams& p = s.params;
        // The inverse rotation turns the world offset into the listener's own axes. With an
        // unrotated listener at the origin, a source at z = 10 and blend 0.5 ends up 5 m ahead; at
        // minDistance 1 its gain is then 1/5 where full blend would give 1/10.
        Vector3 local = Quaternion::Inverse(listener.rotation) * (p.position - listener.position);
        float blend = std::clamp(p.spatialBlend, 0.0f, 1.0f);
        // A position that is not finite is heard as at the listener.
        if (!Vector3::IsFinite(local)) local = Vector3::zero;
        local *= blend;
        // Our space is left-handed with z forward; OpenAL's listener looks down -z.
        alSource3f(s.name, AL_POSITION, local.x, local.y, -local.z);
        alSourcef(s.name, AL_GAIN, std::max(0.0f, std::isfinite(p.volume) ? p.volume : 0.0f));
        alSourcef(s.name, AL_PITCH, ClampPitch(p.pitch));
        alSourcei(s.name, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        // Keeps the reference distance above zero and the maximum no smaller than it: minDistance
        // 5 with maxDistance 2 gives 5 for both.
        float minD = std::isfinite(p.minDistance) ? std::max(0.001f, p.minDistance) : 1.0f;
        float maxD = std::isfinite(p.maxDistance) ? std::max(minD, p.maxDistance) : 500.0f;
        alSourcef(s.name, AL_REFERENCE_DISTANCE, minD);
        alSourcef(s.name, AL_MAX_DISTANCE, maxD);
    }

    bool Active(const Source& s) const {
        // Starts as stopped, so a query that fails counts as ended.
        ALint state = AL_STOPPED;
        alGetSourcei(s.name, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING || state == AL_PAUSED;
    }
};

OpenAlBackend::OpenAlBackend() : impl(std::make_unique<Impl>()) {}

std::unique_ptr<OpenAlBackend> OpenAlBackend::OpenDevice(const std::string& deviceName, std::string& error) {
    // A null name asks OpenAL for its default device.
    ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device) {
        error = "no audio device" + (deviceName.empty() ? std::string() : " named '" + deviceName + "'");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        // Nothing owns the device until Wrap, so each failure path before it closes the device
        // itself.
        alcCloseDevice(device);
        error = "the audio device refused a context";
        return nullptr;
    }
    return Wrap(device, context);
}

// Takes over both handles; the destructor releases them. The thread-local function is looked up
// before MakeCurrent, which chooses by it.
std::unique_ptr<OpenAlBackend> OpenAlBackend::Wrap(void* device, void* context) {
    std::unique_ptr<OpenAlBackend> b(new OpenAlBackend());
    b->impl->device = static_cast<ALCdevice*>(device);
    b->impl->context = static_cast<ALCcontext*>(context);
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        b->impl->setThreadContext =
            reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    b->impl->MakeCurrent();
    // The distance model belongs to the context, so the context must be current already. This
    // model gives minDistance / distance, held constant outside the two distances.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return b;
}

std::unique_ptr<OpenAlBackend> OpenAlBackend::OpenLoopback(int frequency, std::string& error) {
    if (frequency < 8000 || frequency > 192000) {
        error = "loopback frequency must be 8000..192000 Hz";
        return nullptr;
    }
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        error = "OpenAL has no loopback device";
        return nullptr;
    }
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<RenderSamplesFn>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    // Either entry point may be missing; a device that opened without a render function is closed
    // again.
    if (!device || !render) {
        if (device) alcCloseDevice(device);
        error = "the loopback device did not open";
        return nullptr;
    }
    // Key and value pairs ended by 0. Stereo float must match the two floats per frame that
    // Advance makes room for.
    ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                      ALC_FREQUENCY,            frequency,       0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context) {
        alcCloseDevice(device);
        error = "the loopback device refused stereo float output";
        return nullptr;
    }
    auto b = Wrap(device, context);
    b->impl->renderSamples = render;
    b->loopback = true;
    b->outputFrequency = frequency;
    return b;
}

// Goes from the inside out: sources before buffers, since a buffer still attached to a source
// cannot be deleted, then the context is released, destroyed, and its device closed last.
OpenAlBackend::~OpenAlBackend() {
    impl->MakeCurrent();
    for (auto& [id, s] : impl->sources) {
        alSourceStop(s.name);
        alDeleteSources(1, &s.name);
    }
    for (auto& [id, b] : impl->buffers) alDeleteBuffers(1, &b.name);
    if (impl->setThreadContext)
        impl->setThreadContext(nullptr);
    else
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(impl->context);
    alcCloseDevice(impl->device);
}

AudioBackend::VoiceId OpenAlBackend::Start(const std::shared_ptr<AudioClip>& clip, const VoiceParams& params,
                                           float startSeconds) {
    if (!clip || clip->samples() == 0) return 0;
    impl->MakeCurrent();
    ALuint buffer = impl->BufferFor(clip);
    if (!buffer) return 0;
    alGetError();
    Source s;
    alGenSources(1, &s.name);
    if (alGetError() != AL_NO_ERROR) return 0;  // the device's source limit
    s.clip = clip;
    s.params = params;
    // Coordinates count from the listener, as Apply computes them, so the AL listener itself stays
    // at its default place and is never moved.
    alSourcei(s.name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(s.name, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcei(s.name, AL_BUFFER, static_cast<ALint>(buffer));
    impl->Apply(s);
    // The offset needs the buffer attached and is set before playing, so the start of the clip is
    // not heard first. It is limited to the clip's length.
    if (std::isfinite(startSeconds) && startSeconds > 0)
        alSourcef(s.name, AL_SEC_OFFSET, std::min(startSeconds, clip->length()));
    alSourcePlay(s.name);
    VoiceId id = impl->nextId++;
    // 0 is kept free for "no voice" when the counter wraps.
    if (impl->nextId == 0) impl->nextId = 1;
    impl->sources[id] = std::move(s);
    return id;
}

void OpenAlBackend::Update(VoiceId voice, const VoiceParams& params) {
    auto it = impl->sources.find(voice);
    if (it == impl->sources.end()) return;
    impl->MakeCurrent();
    it->second.params = params;
    impl->Apply(it->second);
}

void OpenAlBackend::Stop(VoiceId voice) {
    auto it = impl->sources.find(voice);
    if (it == impl->sources.end()) return;
    impl->MakeCurrent();
    alSourceStop(it->second.name);
    // The source name is given back at once, so it no longer counts against the device's limit.
    alDeleteSources(1, &it->second.name);
    impl->sources.erase(it);
}

void OpenAlBackend::SetPaused(VoiceId voice, bool paused) {
    auto it = impl->sources.find(voice);
    if (it == impl->sources.end()) return;
    impl->MakeCurrent();
    // Resuming leaves an ended source alone, since alSourcePlay would start it again from the
    // beginning.
    if (paused)
        alSourcePause(it->second.name);
    else if (impl->Active(it->second))
        alSourcePlay(it->second.name);
}

bool OpenAlBackend::IsActive(VoiceId voice) const {
    auto it = impl->sources.find(voice);
    if (it == impl->sources.end()) return false;
    impl->MakeCurrent();
    return impl->Active(it->second);
}

float OpenAlBackend::Time(VoiceId voice) const {
    auto it = impl->sources.find(voice);
    if (it == impl->sources.end()) return 0;
    impl->MakeCurrent();
    ALfloat t = 0;
    alGetSourcef(it->second.name, AL_SEC_OFFSET, &t);
    return t;
}

void OpenAlBackend::SetListener(const ListenerParams& listener) {
    impl->MakeCurrent();
    // Kept for Apply, which places voices against it; only the gain goes to OpenAL here.
    impl->listener = listener;
    alListenerf(AL_GAIN, std::max(0.0f, std::isfinite(listener.volume) ? listener.volume : 0.0f));
    // Positions are listener-relative: the service updates every voice right after this.
}

void OpenAlBackend::Advance(float seconds) {
    impl->MakeCurrent();
    if (loopback && seconds > 0 && std::isfinite(seconds)) {
        // A clock jump (a suspended process) renders at most ten seconds, not hours.
        frameCarry += std::min(static_cast<double>(seconds), 10.0) * outputFrequency;
        // Whole frames are rendered and the fraction waits for the next call. At 44100 Hz, 0.0125
        // s is 551.25 frames: 551 now, 0.25 carried, so four such calls give exactly 2205.
        auto frames = static_cast<size_t>(frameCarry);
        frameCarry -= static_cast<double>(frames);
        // Counted in floats, two per stereo frame.
        const size_t maxCapture = static_cast<size_t>(kMaxCaptureSeconds * outputFrequency) * 2;
        std::vector<float> chunk;
        while (frames > 0) {
            // Renders in blocks of at most 4096 frames, so a long step does not need one huge
            // buffer.
            size_t n = std::min<size_t>(frames, 4096);
            chunk.resize(n * 2);
            impl->renderSamples(impl->device, chunk.data(), static_cast<ALCsizei>(n));
            // Once the capture is full the rest is still rendered, which keeps the voices moving,
            // but it is not stored.
            size_t room = maxCapture > captured.size() ? maxCapture - captured.size() : 0;
            captured.insert(captured.end(), chunk.begin(), chunk.begin() + static_cast<long>(std::min(room, chunk.size())));
            frames -= n;
        }
    }
    // Sources that ended give their names back; buffers go once no clip holds them.
    for (auto it = impl->sources.begin(); it != impl->sources.end();) {
        // Comes after rendering, so voices that ended in this very step are removed too.
        if (!impl->Active(it->second)) {
            alDeleteSources(1, &it->second.name);
            it = impl->sources.erase(it);
        } else {
            ++it;
        }
    }
    // Must follow the loop above: erasing a source lets go of its clip, whose buffer can then be
    // deleted in the same call. A source still playing holds its clip, so its buffer is not
    // touched.
    for (auto it = impl->buffers.begin(); it != impl->buffers.end();) {
        if (it->second.clip.expired()) {
            alDeleteBuffers(1, &it->second.name);
            it = impl->buffers.erase(it);
        } else {
            ++it;
        }
    }
}
