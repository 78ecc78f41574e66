/*
 * Stores the record pointer and both counts as given, without checking them.
 */
#include "player/InventoryItem.h"

InventoryItem::InventoryItem(::WeaponData* weaponData, int ammo, int reserve)
    : WeaponData(weaponData), Ammo(ammo), ReserveAmmo(reserve) {}
