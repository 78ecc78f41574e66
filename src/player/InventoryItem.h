// One carried weapon with its ammunition; the weapon record itself belongs to the weapon controller's list.
#pragma once

struct WeaponData;

class InventoryItem {
public:
    InventoryItem() = default;
    InventoryItem(::WeaponData* weaponData, int ammo, int reserve);

    ::WeaponData* WeaponData = nullptr;  // not owned: the same record as in WeaponController::weapons
    int Ammo = 0;                        // shots left in the magazine (building hammer: blocks left)
    int ReserveAmmo = 0;                 // shots in reserve
};
