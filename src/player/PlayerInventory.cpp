/*
 * Holds the local player's weapons and shows which one is in hand. Awake takes the items from the
 * match rules, and the number keys lead to SelectWeapon, which moves the held pointer and then
 * informs the view model, the networked body and the HUD. The HUD strip is rebuilt on each
 * selection, with the held weapon in front and the others dimmed and fading. WeaponInHands points
 * into the items list, so it must be set again whenever that list is replaced or resized.
 */
#include "player/PlayerInventory.h"

#include <iterator>

#include "frontend/Ad.h"
#include "frontend/UiFadeOut.h"
#include "multiplayer/Networking.h"
#include "platform/anim/Animator.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "player/MatchRules.h"
#include "player/NetworkPlayer.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"

thread_local Ref<PlayerInventory> PlayerInventory::instance;

static const auto reg = ComponentType<PlayerInventory>("PlayerInventory")
                            .Field("WeaponsUi", &PlayerInventory::WeaponsUi)
                            .Field("InfiniteSupply", &PlayerInventory::InfiniteSupply)
                            .Field("AmmoText", &PlayerInventory::AmmoText);

namespace {
const char* const kEntryResource = "Ui/WeaponHudImg";
const Color kSecondBackground{0, 0, 0, 0.08f};
const Color kSecondForeground{1, 1, 1, 0.5f};
const Color kFurtherBackground{0, 0, 0, 0.02f};
const Color kFurtherForeground{1, 1, 1, 0.25f};

// The icon is looked for on the entry's first child only, because the entry's own Image is the
// backdrop. Null when there is no child or it has no Image.
Image* IconOf(SceneObject* entry) {
    Transform* t = entry->transform();
    return t->childCount() > 0 ? t->GetChild(0)->gameObject()->GetComponent<Image>() : nullptr;
}
}  // namespace

void PlayerInventory::Awake() {
    instance = this;
    items = MatchRules::Loadout();
    // With an empty list the rest keeps running: SelectWeapon returns early and GetWeaponInHands
    // gives an empty name.
    if (items.empty()) {
        Log::Error("The loadout holds no weapon: nothing can be held", gameObject());
        WeaponInHands = nullptr;
        return;
    }
    WeaponInHands = &items.front();
}

void PlayerInventory::Start() {
    if (UiButtons* hud = UiButtons::instance.get())
        if (hud->weaponsUi) WeaponsUi = hud->weaponsUi;
    UpdateWeaponHud(false);
    // Awake only set the pointer; this selection also passes it on to the view model and the
    // networked body.
    SelectWeapon(0, false);
}

void PlayerInventory::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

void PlayerInventory::Update() {
    // Tested in this order, so with several keys in one frame the last one wins.
    static constexpr KeyCode kSlots[] = {KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4,
                                         KeyCode::Alpha5};
    for (int i = 0; i < static_cast<int>(std::size(kSlots)); ++i)
        if (Input::GetKeyDown(kSlots[i])) SelectWeapon(i, false);
}

// An index past either end wraps to the opposite one, so a caller can step by one without knowing
// the count: with three items, 3 becomes 0 and -1 becomes 2. It is no modulo, as 4 also becomes 0.
// The flag next only chooses the HUD animation, not the weapon.
void PlayerInventory::SelectWeapon(int weaponId, bool next) {
    const int count = static_cast<int>(items.size());
    if (count == 0) return;
    if (weaponId >= count) weaponId = 0;
    if (weaponId < 0) weaponId = count - 1;
    selctedWeaponid = weaponId;
    // Must come before the name is read, since GetWeaponInHands goes through this pointer.
    WeaponInHands = &items[weaponId];

    const std::string name = GetWeaponInHands();
    if (WeaponController* weapons = WeaponController::instance.get()) weapons->UpdateViewmodel(name);
    // The owner writes this variable, and on the other peers its change reaches WeaponChanged,
    // which swaps the visible model.
    if (!Networking::RunningSingleplayer)
        if (NetworkPlayer* net = NetworkPlayer::ClientPlayer.get()) net->holdingWeapon.SetValue(name);
    UpdateWeaponHud(next);
}

std::string PlayerInventory::GetWeaponInHands() const {
    return WeaponInHands && WeaponInHands->WeaponData ? WeaponInHands->WeaponData->name : std::string();
}

void PlayerInventory::UpdateWeaponHud(bool otherWay) {
    Transform* strip = WeaponsUi.get();
    if (!strip) return UpdateAmmoText();

    // Walks a copy of the child list, so removing children cannot disturb the loop.
    for (Transform* child : std::vector<Transform*>(strip->Children())) Destroy(child->gameObject());

    // Loaded once and kept for later rebuilds; after a failed load the next rebuild tries again.
    if (!entryTemplate) entryTemplate = Resources::Load(kEntryResource);
    if (!entryTemplate) return UpdateAmmoText();  // Resources::Load has logged why

    std::vector<SceneObject*> entries;
    int held = 0;
    const std::string heldName = GetWeaponInHands();
    for (size_t i = 0; i < items.size(); ++i) {
        SceneObject* entry = Instantiate(*entryTemplate, strip);
        if (!entry) continue;
        const ::WeaponData* data = items[i].WeaponData;
        if (data) entry->name = data->name;
        if (Image* icon = IconOf(entry)) icon->sprite = data ? data->HudImage : nullptr;
        // Numbers start at 1 to match the keys that select the slots.
        if (Text* number = entry->GetComponentInChildren<Text>(true)) number->SetText(std::to_string(i + 1));
        // The index counts entries, not items: an item whose entry could not be made is skipped,
        // so the two can differ.
        if (entry->name == heldName) held = static_cast<int>(entries.size());  // the last match wins
        entries.push_back(entry);
    }
    if (entries.empty()) return UpdateAmmoText();

    // Brings the held entry to the front and keeps the cyclic order: A B C D with held = 2 becomes
    // C D A B.
    entries = Rotate(entries, held);
    // Moving each entry to the end in turn leaves the siblings in the order of the list.
    for (SceneObject* e : entries) e->transform()->SetAsLastSibling();

    if (!otherWay)
        if (auto* anim = entries.front()->GetComponent<Animator>()) anim->SetTrigger("Appear");

    // Starts at 1, so the held entry keeps the template's colours and never fades. The next in
    // line is dimmed less than those after it.
    for (size_t i = 1; i < entries.size(); ++i) {
        SceneObject* e = entries[i];
        const Color& back = i == 1 ? kSecondBackground : kFurtherBackground;
        const Color& fore = i == 1 ? kSecondForeground : kFurtherForeground;
        if (auto* bg = e->GetComponent<Image>()) bg->color = back;
        if (Text* number = e->GetComponentInChildren<Text>(true)) number->color = fore;
        Image* icon = IconOf(e);
        if (icon) icon->color = fore;
        // Added after the colours are set: the fade remembers the dimmed colour. The number fades with the rest, or
        // it would stand alone until its faint backdrop is gone.
        e->AddComponent<UiFadeOut>();
        if (icon) icon->gameObject()->AddComponent<UiFadeOut>();
        if (Text* number = e->GetComponentInChildren<Text>(true)) number->gameObject()->AddComponent<UiFadeOut>();
    }

    if (otherWay) {
        // After a step forward the last entry in the cycle is the weapon just put away: going from
        // B to C gives C D A B, so B is placed ahead of C and plays its exit.
        SceneObject* previous = entries.back();
        previous->transform()->SetAsFirstSibling();
        if (auto* anim = previous->GetComponent<Animator>()) anim->SetTrigger("Disappear");
    }
    UpdateAmmoText();
}

void PlayerInventory::UpdateAmmoText() {
    Text* text = AmmoText.get();
    if (!text || !WeaponInHands || !WeaponInHands->WeaponData) return;
    const ::WeaponData& data = *WeaponInHands->WeaponData;
    // A melee weapon with no magazine shows the infinity sign; one with a MaxAmmo shows its count
    // like a gun.
    if (data.melee && data.MaxAmmo == 0) return text->SetText("\u221E");
    std::string s = std::to_string(WeaponInHands->Ammo);
    // Whether a reserve is shown is the weapon's nature, not how much is left.
    if (data.StartReserveAmmo != 0) s += "/" + std::to_string(WeaponInHands->ReserveAmmo);
    // With 12 loaded and 90 in reserve this reads 12/90, or just 12 for a weapon that starts
    // without a reserve.
    text->SetText(s);
}

void PlayerInventory::Resupply() {
    Ad::ShowAdWithDelay();
    for (InventoryItem& item : items) {
        const ::WeaponData* data = item.WeaponData;
        if (!data) continue;
        // The hammer's blocks are counted in Ammo alone, so that is what gets filled. For other
        // weapons the magazine is left as it is and the reserve makes up the full total: with a
        // magazine of 30, a starting reserve of 90 and 12 loaded, the reserve becomes 108, and
        // loading 18 of them gives 30/90.
        if (data->name == "BuildingHammer") item.Ammo = data->MaxAmmo;
        else item.ReserveAmmo = data->MaxAmmo + data->StartReserveAmmo - item.Ammo;
    }
    UpdateAmmoText();
}
