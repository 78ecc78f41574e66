// One weapon of the game as the map's content describes it; inventory items share these same records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/content/RecordType.h"
#include "platform/content/Template.h"
#include "platform/core/Vector2.h"
#include "platform/render/Texture.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Transform;

struct WeaponData : ContentRecord {
    std::string name;                          // identifier; "name" + "Hit" is its shot state in the hands animator
    int Weaponid = 0;                          // the hands animator's "WeaponId" for this weapon
    Ref<SceneObject> ViewModel;                // first-person model shown while held
    std::vector<Ref<SceneObject>> AdditionalObjects;  // shown and hidden with the model
    Ref<Transform> Muzzle;                     // none: no muzzle flash
    std::shared_ptr<Texture> HudImage;
    bool WeaponDisabled = false;               // left out of every loadout
    std::shared_ptr<Template> Projectile;      // set: a shot creates this instead of tracing a ray
    float DestructionVoxelSize = 0.02f;        // metres
    float DestructionRadius = 0.02f;           // metres; also the scatter of multi-point melee hits
    std::shared_ptr<AudioClip> HitSound;
    std::shared_ptr<AudioClip> ReloadSound;    // carried only
    std::shared_ptr<AudioClip> TimedReloadSound;
    std::shared_ptr<AudioClip> ShellDropSound;
    bool customDamageLogic = false;            // a shot only raises onShot
    Vector2 Recoil;                            // degrees: x upward kick, y bound of the sideways kick
    bool melee = false;                        // no ammunition, 1.75 m reach, shot fired by the impact event
    int HitPointsCount = 0;                    // melee: above 1, scattered damage points per hit
    int shotgunPellets = 0;                    // not 0: pellet rays per shot, and shell-by-shell reloads
    float CustomShootInterval = 0;             // seconds between damaging shots of a ranged weapon; 0: every swing
    int MaxAmmo = 0;                           // magazine size
    int StartReserveAmmo = 0;                  // reserve at the start and after resupply
};
