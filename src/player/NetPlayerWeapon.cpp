/*
 * Registers the fields of a weapon model record by name, so that content can fill the list a
 * NetworkPlayer keeps in weapons.
 */
#include "player/NetPlayerWeapon.h"

#include "platform/scene/SceneObject.h"

namespace {
const auto reg = RecordType<NetPlayerWeapon>("NetPlayerWeapon")
                     .Field("WeaponName", &NetPlayerWeapon::WeaponName)
                     .Field("WeaponInHands", &NetPlayerWeapon::WeaponInHands)
                     .Field("HoldTypeAnimId", &NetPlayerWeapon::HoldTypeAnimId)
                     .Field("MuzzleFlash", &NetPlayerWeapon::MuzzleFlash);
}
