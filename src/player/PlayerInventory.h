// The local player's carried weapons: the held one, switching, resupply, the weapon strip and the ammunition text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "player/InventoryItem.h"

class Template;
class Text;
class Transform;

class PlayerInventory final : public Behaviour {
public:
    static thread_local Ref<PlayerInventory> instance;

    InventoryItem* WeaponInHands = nullptr;  // points into items; never null once items were loaded
    std::vector<InventoryItem> items;        // loadout order; position + 1 is the slot number
    int selctedWeaponid = 0;
    Ref<Transform> WeaponsUi;                // the weapon strip's container (from the HUD)
    bool InfiniteSupply = true;              // reloads and building take nothing from the reserve
    Ref<Text> AmmoText;                      // handed over by the HUD
    // The strip entry ("Ui/WeaponHudImg" when not set): background image and animator on the root,
    // icon image on the first child, a slot-number text below.
    std::shared_ptr<Template> entryTemplate;

    void SelectWeapon(int weaponId, bool next);
    void SelectNextWeapon() { SelectWeapon(selctedWeaponid + 1, true); }
    void SelectPreviousWeapon() { SelectWeapon(selctedWeaponid - 1, false); }
    std::string GetWeaponInHands() const;
    void UpdateAmmoText();
    void UpdateWeaponHud(bool otherWay);
    void Resupply();

    // A new list: the elements from `offset` to the end, then those before it (a left rotation).
    template <class T>
    static std::vector<T> Rotate(const std::vector<T>& list, int offset) {
        std::vector<T> out;
        const int n = static_cast<int>(list.size());
        if (n == 0) return out;
        int start = ((offset % n) + n) % n;
        out.reserve(list.size());
        for (int i = 0; i < n; ++i) out.push_back(list[(start + i) % n]);
        return out;
    }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};
