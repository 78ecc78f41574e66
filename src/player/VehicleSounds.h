// A vehicle's sounds: the engine loop, its pitch rising with speed, and a crash on hard contacts.
#pragma once

#include <memory>

#include "platform/physics/CollisionListener.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class AudioClip;
class AudioSource;
class Rigidbody;

class VehicleSounds final : public Behaviour, public CollisionListener {
public:
    Ref<AudioSource> Engine;              // plays the looping engine clip
    std::shared_ptr<AudioClip> CrashSound;
    float IdlePitch = 0.6f;
    float PitchPerSpeed = 0.06f;          // added pitch per metre per second
    float MaxPitch = 2.2f;
    float CrashSpeed = 4;                 // metres per second of contact speed that make a crash heard
    float CrashInterval = 0.4f;           // seconds between two crashes

    void OnCollisionEnter(const Collision& c) override;

protected:
    void Awake() override;
    void Update() override;

private:
    Ref<Rigidbody> rb;
    float lastCrash = -1e9f;
};
