/*
 * Checks the spawn menu in single player: the item grid, where objects are placed, undo, cleanup
 * and opening the panel. `SetUp` builds the camera and weapon controller, and each test then calls
 * `MakeMenu` itself, so it can set the language first. Spawned objects are recorded in the menu's
 * local `undoList`, which undo and cleanup work from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/LanguageManager.h"
#include "multiplayer/Networking.h"
#include "platform/content/Assets.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/WeaponController.h"
#include "sandbox/SpawnMenu.h"
#include "sandbox/SpawnMenuItemButton.h"
#include "structures/StructureFixture.h"

namespace {

// A single-player map: the camera at eye height looking along +z, the weapon controller whose camera ray the
// menu uses, and the spawn menu with the game's items, panel and cleanup button.
class SpawnMenuTest : public StructureTest {
protected:
    SceneObject* cam = nullptr;
    SpawnMenu* menu = nullptr;
    SceneObject* grid = nullptr;
    SceneObject* cleanup = nullptr;

    // The base set-up runs first because the objects are created in the engine it provides. The
    // single-player flag and the language are static, so both are set explicitly and not taken
    // from an earlier test.
    void SetUp() override {
        StructureTest::SetUp();
        Networking::RunningSingleplayer = true;
        LanguageManager::Language = 0;
        MakeManager();
        cam = CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->transform()->SetPosition({0, 1.6f, 0});
        cam->AddComponent<Camera>();
        CreateObject("Weapons")->AddComponent<WeaponController>();
    }
    // The grid test switches the language to 1; without the reset that would carry over into later
    // tests.
    void TearDown() override { LanguageManager::Language = 0; }

    // Builds the menu under an inactive root and activates it last, so the component does not
    // start before its item list, grid and button are set. A failed assertion in here leaves only
    // this function, not the calling test.
    void MakeMenu() {
        SceneObject* root = CreateObject("SpawnMenuRoot");
        root->SetActive(false);  // filled in first, as content would be
        CreateObject("Panel", root->transform());
        grid = CreateObject("Grid", root->transform()->GetChild(0));
        grid->AddComponent<RectTransform>();
        // A leftover child for the grid test, which expects it to be gone once the menu has filled
        // the grid.
        CreateObject("Old Button", grid->transform());
        cleanup = CreateObject("Cleanup", root->transform()->GetChild(0));
        menu = root->AddComponent<SpawnMenu>();
        menu->itemsData = Assets::Load<SpawnMenuItemsData>("Data/SpawnMenuItems");
        ASSERT_TRUE(menu->itemsData) << "the item list is generated content";
        menu->GridViewParent = grid->transform();
        menu->CleanupButton = cleanup;
        root->SetActive(true);
    }

    // An unknown name marks the test as failed but lets it go on with the first item, so the
    // reference stays valid. The list must not be empty.
    const SpawnMenuItem& Item(const std::string& name) {
        for (const SpawnMenuItem& i : menu->itemsData->Items)
            if (i.Name == name) return i;
        ADD_FAILURE() << "no item " << name;
        return menu->itemsData->Items.front();
    }
};

TEST_F(SpawnMenuTest, TheGridHasOneButtonPerItemWithItsPictureAndTranslatedName) {
    LanguageManager::Language = 1;
    MakeMenu();
    // One frame lets the menu fill the grid and the old button disappear before children are
    // counted.
    env.Frame(0.02f);
    const auto& items = menu->itemsData->Items;
    for (const char* needed : {"Crate", "Barrel", "Ragdoll", "Car", "Wooden wall", "Ramp"}) {
        bool found = false;
        for (const SpawnMenuItem& i : items) found |= i.Name == needed;
        EXPECT_TRUE(found) << needed << " is offered";
    }
    ASSERT_EQ(grid->transform()->childCount(), static_cast<int>(items.size())) << "the old button is gone";
    for (int i = 0; i < grid->transform()->childCount(); ++i) {
        SCOPED_TRACE(items[i].Name);
        Transform* b = grid->transform()->GetChild(i);
        auto* button = b->gameObject()->GetComponent<SpawnMenuItemButton>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Item().Template, items[i].Template) << "in list order";
        ASSERT_TRUE(items[i].Image) << "every item has a picture";
        // Child 0 of a button holds the picture and child 1 the text, so the button's layout is
        // part of what is checked.
        EXPECT_EQ(b->GetChild(0)->gameObject()->GetComponent<Image>()->sprite, items[i].Image);
        const std::string shown = b->GetChild(1)->gameObject()->GetComponent<Text>()->text;
        EXPECT_EQ(shown, LanguageManager::GetLocalizedString(items[i].Name));
        EXPECT_NE(shown, items[i].Name) << "a Russian row exists";
    }
    EXPECT_TRUE(cleanup->activeSelf()) << "single player keeps cleanup";
}

TEST_F(SpawnMenuTest, ItemsGoHalfAMetreOffTheSurfaceLookedAtOrTenMetresAhead) {
    MakeMenu();
    SceneObject* wall = CreateObject("Wall");
    wall->transform()->SetPosition({0, 1.6f, 4.1f});
    // The box is 0.2 m deep around z = 4.1, so its near face is at z = 4.0, and half a metre
    // before it gives the expected 3.5.
    wall->AddComponent<BoxCollider>()->size = {10, 10, 0.2f};
    // The ray is cast before any frame runs, so the wall's new position has to be passed to
    // physics by hand.
    Physics::SyncTransforms();
    // An empty position makes the menu choose the place from the camera's view.
    SceneObject* a = menu->SpawnItem(Item("Crate"), std::nullopt, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(Vector3::Distance(a->transform()->position(), {0, 1.6f, 3.5f}), 0, 1e-3f) << "0.5 m in front of the wall";
    engine().Destroy(wall);
    // Looking 30 degrees upwards takes the ray over the crate just spawned. Ten metres ahead is
    // then about (0, 6.6, 8.66).
    cam->transform()->SetRotation(Quaternion::Euler(-30, 0, 0));
    env.Frame(0.02f);
    SceneObject* b = menu->SpawnItem(Item("Barrel"), std::nullopt, 0);
    ASSERT_NE(b, nullptr);
    Vector3 ahead = cam->transform()->position() + cam->transform()->forward() * 10;
    EXPECT_NEAR(Vector3::Distance(b->transform()->position(), ahead), 0, 1e-3f) << "nothing hit: 10 m ahead";
    EXPECT_EQ(menu->undoList.size(), 2u);
    EXPECT_TRUE(menu->UndoLists.empty()) << "single player keeps the local list";
}

TEST_F(SpawnMenuTest, UndoRemovesTheNewestStillStandingAndCleanupTheRest) {
    MakeMenu();
    std::vector<SceneObject*> made;
    for (const char* n : {"Crate", "Barrel", "Ramp", "Wooden wall"})
        made.push_back(menu->SpawnItem(Item(n), Vector3(float(made.size()) * 3, 0.5f, 10), 0));
    for (SceneObject* o : made) ASSERT_NE(o, nullptr);
    // These references turn false when their object is destroyed, which the raw pointers in `made`
    // cannot show.
    Ref<SceneObject> crate = made[0], barrel = made[1], ramp = made[2], wall = made[3];
    menu->Undo();
    EXPECT_FALSE(wall) << "the newest goes first";
    EXPECT_TRUE(ramp);
    // The ramp is now the newest entry but no longer exists, so the next undo has to pass over it
    // and take the barrel.
    engine().Destroy(ramp.get());  // blown up meanwhile
    menu->Undo();
    EXPECT_FALSE(barrel) << "a destroyed object is skipped";
    EXPECT_TRUE(crate);
    // Added after the undos, so cleanup has both an old object, the crate, and a new one to
    // remove.
    SceneObject* car = menu->SpawnItem(Item("Car"), Vector3(0, 0.5f, 20), 0);
    Ref<SceneObject> carRef = car;
    menu->Cleanup();
    EXPECT_FALSE(crate);
    EXPECT_FALSE(carRef);
    EXPECT_TRUE(menu->undoList.empty());
    menu->Undo();  // nothing left: nothing happens
    // Leaving off the first letter matches both "Error" and "error".
    EXPECT_FALSE(log().Contains("rror"));
    EXPECT_FALSE(log().Contains("", LogLevel::Error)) << "spawning, undo and cleanup log no error";
}

TEST_F(SpawnMenuTest, ToggleOpensAndClosesThePanelWithTheBackdrop) {
    MakeMenu();
    SceneObject* backdrop = CreateObject("Backdrop");
    // The backdrop is assigned after the menu was activated, so toggling must read the field at
    // the time of the call.
    menu->backGround = backdrop;
    EXPECT_FALSE(SpawnMenu::SpawnMenuOpened()) << "it starts closed";
    menu->ToggleSpawnMenu();
    EXPECT_TRUE(SpawnMenu::SpawnMenuOpened());
    EXPECT_TRUE(backdrop->activeSelf());
    menu->ToggleSpawnMenu();
    EXPECT_FALSE(SpawnMenu::SpawnMenuOpened());
    EXPECT_FALSE(backdrop->activeSelf());
}

}  // namespace
