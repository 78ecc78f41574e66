// One weapon an operator carries: its model in the hands, sound, damage, pace, recoil and spread.
#pragma once

#include <memory>

#include "platform/content/RecordType.h"
#include "platform/scene/Ref.h"

class AudioClip;
class SceneObject;

struct AiWeapon : ContentRecord {
    Ref<SceneObject> WeaponInHands;      // shown only while selected
    std::shared_ptr<AudioClip> ShootSound;
    float damage = 10;                   // the force a hit passes to the damage receiver
    float Interval = 0.3f;               // seconds between shots at a player; twice that at the crate
    float recoil = 4;                    // degrees, the largest kick of a shot
    float Spread = 2;                    // degrees about each axis
    int HoldTypeAnimId = 2;              // "HoldingType" pose
    bool MuzzleFlash = true;
};
