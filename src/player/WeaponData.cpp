/*
 * Registers WeaponData as a content record type, tying a text name to each member of the struct.
 * The registration runs while the program's static objects are initialised, and there is no other
 * logic here.
 */
#include "player/WeaponData.h"

#include "platform/scene/SceneObject.h"

namespace {
// The link between text and member is made by hand, one line per member. A member added to the
// struct stays unregistered until it gets its own Field line, and changing a string changes the
// registered name even if the member keeps its own, so the two are best edited together.
const auto reg = RecordType<WeaponData>("WeaponData")
                     .Field("name", &WeaponData::name)
                     .Field("Weaponid", &WeaponData::Weaponid)
                     .Field("ViewModel", &WeaponData::ViewModel)
                     .Field("AdditionalObjects", &WeaponData::AdditionalObjects)
                     .Field("Muzzle", &WeaponData::Muzzle)
                     .Field("HudImage", &WeaponData::HudImage)
                     .Field("WeaponDisabled", &WeaponData::WeaponDisabled)
                     .Field("Projectile", &WeaponData::Projectile)
                     .Field("DestructionVoxelSize", &WeaponData::DestructionVoxelSize)
                     .Field("DestructionRadius", &WeaponData::DestructionRadius)
                     .Field("HitSound", &WeaponData::HitSound)
                     .Field("ReloadSound", &WeaponData::ReloadSound)
                     .Field("TimedReloadSound", &WeaponData::TimedReloadSound)
                     .Field("ShellDropSound", &WeaponData::ShellDropSound)
                     .Field("customDamageLogic", &WeaponData::customDamageLogic)
                     .Field("Recoil", &WeaponData::Recoil)
                     .Field("melee", &WeaponData::melee)
                     .Field("HitPointsCount", &WeaponData::HitPointsCount)
                     .Field("shotgunPellets", &WeaponData::shotgunPellets)
                     .Field("CustomShootInterval", &WeaponData::CustomShootInterval)
                     .Field("MaxAmmo", &WeaponData::MaxAmmo)
                     .Field("StartReserveAmmo", &WeaponData::StartReserveAmmo);
}  // namespace
