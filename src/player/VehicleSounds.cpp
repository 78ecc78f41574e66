/*
 * Sets the engine source's pitch from the body's speed every frame and plays crashes through that
 * same source, spaced at least CrashInterval apart.
 */
#include "player/VehicleSounds.h"

#include <algorithm>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace {
const auto reg = ComponentType<VehicleSounds>("VehicleSounds")
                     .Field("Engine", &VehicleSounds::Engine)
                     .Field("CrashSound", &VehicleSounds::CrashSound)
                     .Field("IdlePitch", &VehicleSounds::IdlePitch)
                     .Field("PitchPerSpeed", &VehicleSounds::PitchPerSpeed)
                     .Field("MaxPitch", &VehicleSounds::MaxPitch)
                     .Field("CrashSpeed", &VehicleSounds::CrashSpeed)
                     .Field("CrashInterval", &VehicleSounds::CrashInterval);
}

void VehicleSounds::Awake() { rb = GetComponent<Rigidbody>(); }

void VehicleSounds::Update() {
    AudioSource* src = Engine.get();
    if (!src || !rb) return;
    // With the defaults, 10 m/s gives 0.6 + 0.6 = 1.2, and the cap of 2.2 is reached at about 27
    // m/s.
    src->pitch = std::min(MaxPitch, IdlePitch + rb->velocity().magnitude() * PitchPerSpeed);
}

void VehicleSounds::OnCollisionEnter(const Collision& c) {
    if (!CrashSound || c.relativeVelocity.magnitude() < CrashSpeed) return;
    // Softer contacts have already returned, so they do not restart the interval. lastCrash starts
    // far in the past, which lets the first crash through.
    if (Time::time - lastCrash < CrashInterval) return;
    lastCrash = Time::time;
    if (AudioSource* src = Engine.get()) src->PlayOneShot(CrashSound);
}
