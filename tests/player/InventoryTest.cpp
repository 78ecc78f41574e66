/*
 * Checks the weapon inventory without loading a map: choosing weapons by step and by number key,
 * the strip of entries on the HUD, the ammo text, resupply and the name sent to the networked
 * body. MakeInventory puts the weapons into a weapon controller, wakes an inventory beside it on
 * the same object, connects the strip and the text, and runs one frame so that the loadout exists.
 * The tests then select, press keys or change item fields, and read the strip's children in order.
 * The single-player flag and the game mode are static and influence the result, so SetUp fixes
 * both.
 */
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/UiFadeOut.h"
#include "modes/GamemodeManager.h"
#include "multiplayer/Networking.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/content/SceneLoader.h"
#include "platform/content/Template.h"
#include "platform/input/InputService.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerInventory.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"
#include "support/EngineFixture.h"

namespace {

// The strip entry as the HUD content shapes it: background and animator, icon first, the number further down.
std::shared_ptr<Template> MakeEntryTemplate() {
    // In this notation a list made up of pairs that start with a string becomes a JSON object, and
    // other lists become arrays. The number of braces therefore matters: the single child Number
    // needs one more pair to be an array of one.
    const nlohmann::json doc = {
        {"name", "WeaponHudImg"},
        {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}, {{"type", "Animator"}}}},
        {"children",
         {{{"name", "Icon"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}}},
          {{"name", "Frame"},
           {"children", {{{"name", "Number"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}}}}}}}}}}};
    std::string error;
    auto tpl = SceneLoader::LoadTemplateFromJson(doc, "Test/WeaponHudImg", error);
    EXPECT_TRUE(tpl) << error;
    if (!tpl) return nullptr;
    // The one state has no transitions to use up a trigger, so a trigger that was set stays set
    // and the tests can read it back with GetBool.
    auto controller = AnimatorController::FromJson(
        nlohmann::json::parse(R"({"parameters": [{"name": "Appear", "type": "trigger"},
                                                 {"name": "Disappear", "type": "trigger"}],
                                  "states": [{"name": "Idle", "length": 1}]})"),
        error);
    EXPECT_TRUE(controller) << error;
    // Set on the template's root, so that the entries made from it carry the controller.
    tpl->Root()->GetComponent<Animator>()->controller = controller;
    return tpl;
}

std::shared_ptr<WeaponData> Weapon(const std::string& name, int maxAmmo, int startReserve, bool melee = false) {
    auto w = std::make_shared<WeaponData>();
    w->name = name;
    w->MaxAmmo = maxAmmo;
    w->StartReserveAmmo = startReserve;
    w->melee = melee;
    return w;
}

class InventoryTest : public EngineTest {
protected:
    std::vector<std::shared_ptr<WeaponData>> weapons;
    PlayerInventory* inventory = nullptr;
    Transform* strip = nullptr;
    Text* ammo = nullptr;

    void SetUp() override {
        Networking::RunningSingleplayer = true;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
    }
    // One test switches to multiplayer; this keeps the flag from reaching tests that run after it,
    // even if that test stops early.
    void TearDown() override { Networking::RunningSingleplayer = true; }

    // A rig with these weapons in its weapon controller (the loadout comes from there), after its first frame.
    void MakeInventory(std::vector<std::shared_ptr<WeaponData>> list) {
        weapons = std::move(list);
        strip = CreateObject("Strip")->transform();
        ammo = CreateObject("Ammo")->AddComponent<Text>();
        SceneObject* rig = CreateObject("Rig");
        // Kept inactive until the controller has its weapons and the inventory is added, so that
        // neither component wakes with an empty weapon list.
        rig->SetActive(false);
        rig->AddComponent<WeaponController>()->weapons = weapons;
        for (auto& w : weapons) {
            w->ViewModel = CreateObject(w->name + "Model");
            // The models start hidden, so one that is found active was shown by a selection.
            w->ViewModel->SetActive(false);
        }
        inventory = rig->AddComponent<PlayerInventory>();
        rig->SetActive(true);
        // Strip, text and template are connected before the first frame, so that this frame can
        // already build on them.
        inventory->WeaponsUi = strip;
        inventory->AmmoText = ammo;
        inventory->entryTemplate = MakeEntryTemplate();
        env.Frame();
    }

    // The order of the children is the order of the strip, with index 0 as its top entry.
    std::vector<std::string> StripOrder() const {
        std::vector<std::string> names;
        for (Transform* t : strip->Children()) names.push_back(t->gameObject()->name);
        return names;
    }
    Animator* EntryAnimator(int index) const { return strip->GetChild(index)->gameObject()->GetComponent<Animator>(); }
    static std::vector<std::shared_ptr<WeaponData>> Three() {
        return {Weapon("Pistol", 12, 48), Weapon("Rifle", 30, 90), Weapon("SledgeHammer", 0, 0, true)};
    }
};

// Each element moves towards the front by the offset and the ones pushed out return at the end:
// offset 1 turns 1 2 3 4 into 2 3 4 1. An offset equal to the length changes nothing, and an empty
// list stays empty whatever the offset.
TEST(InventoryRotateTest, RotatesLeftByTheOffset) {
    const std::vector<int> list{1, 2, 3, 4};
    struct Case {
        int offset;
        std::vector<int> expected;
    };
    const Case cases[] = {{0, {1, 2, 3, 4}}, {1, {2, 3, 4, 1}}, {3, {4, 1, 2, 3}}, {4, {1, 2, 3, 4}}};
    for (const Case& c : cases) EXPECT_EQ(PlayerInventory::Rotate(list, c.offset), c.expected) << c.offset;
    EXPECT_TRUE(PlayerInventory::Rotate(std::vector<std::string>{}, 2).empty());
}

// Going forward, the strip starts with the weapon just put away; going back, it starts with the
// new one. From slot 2, next wraps to slot 0 and SledgeHammer leads with its exit. From slot 0,
// previous wraps to slot 2, and the same order appears with SledgeHammer making its entrance.
TEST_F(InventoryTest, NextAndPreviousWrapAndOrderTheStripFromTheHeldWeapon) {
    struct Case {
        int holding;
        bool next;
        int selected;
        std::vector<std::string> strip;
        const char* firstTrigger;  // the trigger on the strip's first entry
    };
    const Case cases[] = {
        // The weapon put away moves to the top and plays its exit.
        {2, true, 0, {"SledgeHammer", "Pistol", "Rifle"}, "Disappear"},
        {0, false, 2, {"SledgeHammer", "Pistol", "Rifle"}, "Appear"},
        {0, true, 1, {"Pistol", "Rifle", "SledgeHammer"}, "Disappear"},
        {1, false, 0, {"Pistol", "Rifle", "SledgeHammer"}, "Appear"},
    };
    MakeInventory(Three());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "holding " << c.holding << (c.next ? " next" : " previous"));
        inventory->SelectWeapon(c.holding, false);
        if (c.next) inventory->SelectNextWeapon();
        else inventory->SelectPreviousWeapon();
        EXPECT_EQ(inventory->selctedWeaponid, c.selected);
        // The pointer must lead into the items themselves and not to a copy, or ammo changed
        // through it would be lost.
        EXPECT_EQ(inventory->WeaponInHands, &inventory->items[c.selected]);
        for (size_t i = 0; i < weapons.size(); ++i)
            EXPECT_EQ(weapons[i]->ViewModel->activeSelf(), static_cast<int>(i) == c.selected) << "the hands show it";
        // Stops the test on a wrong order, as the lines below read the first entry and need it to
        // exist.
        ASSERT_EQ(StripOrder(), c.strip);
        EXPECT_TRUE(EntryAnimator(0)->GetBool(c.firstTrigger));
        // The other trigger must be off. One that an earlier case left on an entry would show up
        // here.
        EXPECT_FALSE(EntryAnimator(0)->GetBool(c.next ? "Appear" : "Disappear"));
    }
}

// With slot 1 held, the strip starts there and wraps: Rifle, SledgeHammer, Pistol. From the second
// entry to the third the icon and number go from 0.5 to 0.25 alpha and the background from 0.08 to
// 0.02.
TEST_F(InventoryTest, OnlyTheHeldEntryStaysAndTheOthersAreDimmedByRank) {
    MakeInventory(Three());
    inventory->SelectWeapon(1, false);
    ASSERT_EQ(StripOrder(), (std::vector<std::string>{"Rifle", "SledgeHammer", "Pistol"}));
    struct Rank {
        float background, foreground;
        bool fades;
    };
    const Rank ranks[] = {{1, 1, false}, {0.08f, 0.5f, true}, {0.02f, 0.25f, true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SceneObject* e = strip->GetChild(i)->gameObject();
        // The icon is taken by its place as the first child, the number by searching downwards
        // because it sits one level deeper. Both rely on the shape of the entry template.
        Image* icon = e->transform()->GetChild(0)->gameObject()->GetComponent<Image>();
        EXPECT_FLOAT_EQ(e->GetComponent<Image>()->color.a, ranks[i].background);
        EXPECT_FLOAT_EQ(icon->color.a, ranks[i].foreground);
        EXPECT_FLOAT_EQ(e->GetComponentInChildren<Text>(true)->color.a, ranks[i].foreground);
        // The fading component is what removes an entry in time; the held weapon's entry must not
        // have one, which is why it alone is left at the end.
        EXPECT_EQ(e->GetComponent<UiFadeOut>() != nullptr, ranks[i].fades);
        EXPECT_EQ(icon->gameObject()->GetComponent<UiFadeOut>() != nullptr, ranks[i].fades);
    }
    EXPECT_EQ(strip->GetChild(1)->gameObject()->GetComponent<Image>()->color.r, 0) << "dimmed backgrounds are black";
    // The label is the weapon's slot counted from 1, not its place in the strip: SledgeHammer
    // stands second but is the third weapon.
    EXPECT_EQ(strip->GetChild(1)->gameObject()->GetComponentInChildren<Text>(true)->text, "3") << "slot numbers";
    // Kept across the next one and a half seconds, while the entry is fading but still there. They
    // are not used after the longer run, which removes it.
    Image* second = strip->GetChild(1)->gameObject()->GetComponent<Image>();
    Text* secondNumber = strip->GetChild(1)->gameObject()->GetComponentInChildren<Text>(true);
    env.RunFor(1.0f);
    EXPECT_EQ(strip->childCount(), 3) << "the strip is whole for a second";
    EXPECT_FLOAT_EQ(second->color.a, 0.08f) << "untouched until the second is over";
    env.RunFor(0.5f);
    EXPECT_GT(second->color.a, 0.0f);
    // Half a second into the fade less than half of the starting alpha is left, but not yet
    // nothing.
    EXPECT_LT(second->color.a, 0.08f * 0.5f) << "fading by a share of what is left each frame";
    EXPECT_EQ(second->color.r, 0) << "only the alpha fades";
    EXPECT_LT(secondNumber->color.a, 0.5f * 0.5f) << "the slot number fades with its entry";
    env.RunFor(3.0f);
    EXPECT_EQ(StripOrder(), std::vector<std::string>{"Rifle"});
}

// A key past the last slot goes to the first slot and is not counted round: with two weapons, key
// 4 stands for index 3, and 3 modulo 2 would give slot 1, whereas slot 0 is expected.
TEST_F(InventoryTest, NumberKeysSelectBySlotAndWrapPastTheEnd) {
    struct Case {
        KeyCode key;
        int selected;
    };
    const Case cases[] = {{KeyCode::Alpha2, 1}, {KeyCode::Alpha1, 0}, {KeyCode::Alpha3, 0}, {KeyCode::Alpha4, 0}, {KeyCode::Alpha5, 0}};
    MakeInventory({Weapon("Pistol", 12, 48), Weapon("Rifle", 30, 90)});
    auto& input = *engine().GetService<InputService>();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        // Starting from slot 1 makes it visible when a key leads to slot 0.
        inventory->SelectWeapon(1, false);
        input.QueueKey(c.key, true);
        env.Frame();
        // The key is released in a frame of its own, so that the next case is seen as a new press
        // and not as a key still held.
        input.QueueKey(c.key, false);
        env.Frame();
        EXPECT_EQ(inventory->selctedWeaponid, c.selected);
        EXPECT_EQ(inventory->GetWeaponInHands(), weapons[c.selected]->name);
    }
}

TEST_F(InventoryTest, EveryNumberKeyUpToFiveSelectsItsSlot) {
    MakeInventory({Weapon("Pistol", 12, 48), Weapon("Rifle", 30, 90), Weapon("Shotgun", 6, 30),
                   Weapon("SledgeHammer", 0, 0), Weapon("BuildingHammer", 20, 0)});
    // Neighbouring keys ask for different slots, so each press after the first has to make a real
    // change.
    const KeyCode keys[] = {KeyCode::Alpha5, KeyCode::Alpha3, KeyCode::Alpha4, KeyCode::Alpha1, KeyCode::Alpha2};
    const int slots[] = {4, 2, 3, 0, 1};
    auto& input = *engine().GetService<InputService>();
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(static_cast<int>(keys[i]));
        input.QueueKey(keys[i], true);
        env.Frame();
        input.QueueKey(keys[i], false);
        env.Frame();
        EXPECT_EQ(inventory->selctedWeaponid, slots[i]);
        EXPECT_EQ(inventory->GetWeaponInHands(), weapons[slots[i]]->name);
    }
}

TEST_F(InventoryTest, AMultiplayerSwitchIsShownOnTheNetworkedBody) {
    for (bool single : {true, false}) {
        SCOPED_TRACE(single ? "single player" : "multiplayer");
        Networking::RunningSingleplayer = single;
        // The networked body is registered before the inventory is made, so it is in place for the
        // first selection. In single player its weapon name has to stay empty.
        auto* net = CreateObject("NetPlayer")->AddComponent<NetworkPlayer>();
        NetworkPlayer::ClientPlayer = net;
        MakeInventory(Three());
        inventory->SelectWeapon(1, false);
        EXPECT_EQ(net->holdingWeapon.Value(), single ? "" : "Rifle");
        Destroy(net->gameObject());
        Destroy(inventory->gameObject());
        // Runs a frame after the old body and rig are destroyed, so that they are out of the way
        // before the second pass builds new ones.
        env.Frame();
    }
}

// Resupply keeps the magazine and fills the reserve up to the starting total less what is loaded:
// 12 + 48 - 5 = 55 for the first pistol, 60 for the empty one, and 1 + 0 - 0 = 1 for the launcher.
// The building hammer is the exception, with its magazine going from 3 to 40 and its reserve
// staying at 7.
TEST_F(InventoryTest, AmmoTextAndResupply) {
    struct Case {
        std::shared_ptr<WeaponData> weapon;
        int ammo, reserve;
        std::string before;
        int ammoAfter, reserveAfter;
        std::string after;
    };
    const Case cases[] = {
        {Weapon("Pistol", 12, 48), 5, 10, "5/10", 5, 55, "5/55"},
        {Weapon("Pistol", 12, 48), 0, 0, "0/0", 0, 60, "0/60"},
        // No reserve by nature: the text never shows one, even once resupply gave it one.
        {Weapon("Launcher", 1, 0), 0, 0, "0", 0, 1, "0"},
        {Weapon("SledgeHammer", 0, 0, true), 0, 0, "\u221E", 0, 0, "\u221E"},
        // The building hammer is melee but counts blocks; resupply refills the blocks only.
        // (its magazine doubled by the Demolition loadout).
        {Weapon("BuildingHammer", 20, 0, true), 3, 7, "3", 40, 7, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon->name + " " + c.before);
        MakeInventory({c.weapon});
        // Refers into the inventory made in this pass, so it is valid only until that inventory is
        // destroyed at the end of the loop body.
        InventoryItem& item = *inventory->WeaponInHands;
        item.Ammo = c.ammo;
        item.ReserveAmmo = c.reserve;
        // The fields were changed by hand, so the text has to be refreshed by hand. After Resupply
        // there is no such call, as that is expected to update the text itself.
        inventory->UpdateAmmoText();
        EXPECT_EQ(ammo->text, c.before);
        inventory->Resupply();
        EXPECT_EQ(item.Ammo, c.ammoAfter);
        EXPECT_EQ(item.ReserveAmmo, c.reserveAfter);
        EXPECT_EQ(ammo->text, c.after);
        Destroy(inventory->gameObject());
        env.Frame();
    }
}

TEST_F(InventoryTest, ResupplyRefillsEveryItemNotOnlyTheHeldOne) {
    MakeInventory(Three());
    inventory->items[1].Ammo = 10;
    inventory->items[1].ReserveAmmo = 0;
    inventory->Resupply();
    // The starting total of 30 + 90 less the 10 rounds still loaded, so 110; the magazine itself
    // is not topped up.
    EXPECT_EQ(inventory->items[1].ReserveAmmo, 30 + 90 - 10);
    EXPECT_EQ(inventory->items[1].Ammo, 10);
}

}  // namespace
