// One weapon model of a player body: which weapon it shows, the hold animation and whether shots flash.
#pragma once

#include <string>

#include "platform/content/RecordType.h"
#include "platform/scene/Ref.h"

class SceneObject;

struct NetPlayerWeapon : ContentRecord {
    std::string WeaponName;        // the weapon data name this model stands for
    Ref<SceneObject> WeaponInHands;
    int HoldTypeAnimId = 0;        // animator integer "HoldingType" while held
    bool MuzzleFlash = true;
};
