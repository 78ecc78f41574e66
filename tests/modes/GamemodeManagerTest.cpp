/*
 * Checks what the game mode decides: the starting weapons, the spawn point, which scene objects
 * survive loading, the siege title and the night lighting. Nearly all of it hangs on the static
 * GamemodeManager::CurrentGamemode, which a test sets before it loads or asks for anything. Scenes
 * and weapon records are built from JSON in the test, so they pass through the same loader code as
 * content would. The fixture resets the static state around each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modes/GamemodeManager.h"
#include "modes/GamemodeObject.h"
#include "modes/LevelSettings.h"
#include "modes/SiegeSupply.h"
#include "platform/content/SceneLoader.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Terrain.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "player/InventoryItem.h"
#include "player/UiButtons.h"
#include "player/WeaponController.h"
#include "player/WeaponData.h"
#include "support/EngineFixture.h"

namespace {

using nlohmann::json;
using Mode = GamemodeManager::Gamemode;

class GamemodeTest : public EngineTest {
protected:
    void SetUp() override { GamemodeManager::CurrentGamemode = Mode::Demolition; }
    // The mode and the main crate are static and would outlive the test. The crate pointer in
    // particular would still refer to an object of a finished scene.
    void TearDown() override {
        GamemodeManager::CurrentGamemode = Mode::Demolition;
        SiegeSupply::MainSupplies = nullptr;
    }

    // A weapon controller as a map carries it: the records belong to each copy.
    std::shared_ptr<Template> Weapons() {
        // Makes one weapon record in the form the scene loader reads.
        auto weapon = [](const char* name, int max, int reserve, bool disabled) {
            return json{{"name", name}, {"MaxAmmo", max}, {"StartReserveAmmo", reserve}, {"WeaponDisabled", disabled}};
        };
        json doc = {{"name", "Weapons"},
                    {"components",
                     {{{"type", "WeaponController"},
                       {"weapons",
                        {weapon("Pistol", 12, 36, false), weapon("BuildingHammer", 10, 0, false),
                         weapon("Minigun", 100, 100, true), weapon("SledgeHammer", 1, 0, false),
                         weapon("Rifle", 30, 90, false)}}}}}};
        std::string error;
        // The template is loaded once, and every Instantiate makes a copy with records of its own.
        // The test of two maps in a row depends on that.
        auto tpl = SceneLoader::LoadTemplateFromJson(doc, "Test/Weapons", error);
        EXPECT_TRUE(tpl) << error;
        return tpl;
    }
};

struct Loadout {
    std::vector<std::string> names;
    std::vector<int> ammo, reserve;
};

// Splits a loadout into parallel lists of names, magazines and reserves, so that whole lists,
// including their order, can be compared at once.
Loadout Describe(const std::vector<InventoryItem>& items) {
    Loadout l;
    for (const auto& i : items) {
        l.names.push_back(i.WeaponData->name);
        l.ammo.push_back(i.Ammo);
        l.reserve.push_back(i.ReserveAmmo);
    }
    return l;
}

// Reads the magazine size from the live controller's record, not from a loadout item. The result
// is -1 when no record has that name.
int RecordMax(const std::string& name) {
    for (auto& w : WeaponController::instance->weapons)
        if (w->name == name) return w->MaxAmmo;
    return -1;
}

TEST_F(GamemodeTest, DemolitionLoadoutHasEveryEnabledWeaponAndDoublesTheBuildingHammerOncePerMap) {
    auto tpl = Weapons();
    SceneObject* map1 = Instantiate(*tpl);
    EXPECT_FALSE(GamemodeManager::AiEnabled());
    Loadout l = Describe(GamemodeManager::GetLoadout());
    EXPECT_EQ(l.names, (std::vector<std::string>{"Pistol", "BuildingHammer", "SledgeHammer", "Rifle"}));
    // The hammer's authored 10 becomes 20 and the other magazines keep their size. The Minigun is
    // disabled and so is missing from all three lists.
    EXPECT_EQ(l.ammo, (std::vector<int>{12, 20, 1, 30}));
    EXPECT_EQ(l.reserve, (std::vector<int>{36, 0, 0, 90}));
    EXPECT_EQ(RecordMax("BuildingHammer"), 20) << "reload and resupply read the doubled magazine";
    // Asked again in the same map: not doubled twice.
    EXPECT_EQ(Describe(GamemodeManager::GetLoadout()).ammo[1], 20);

    // The next map loads its own records: doubled from the authored value again.
    Destroy(map1);
    env.Frame();
    Instantiate(*tpl);
    // 20 shows that the new copy's own 10 was doubled. A "done" mark kept across maps would leave
    // 10, and a change to the shared template would give 40.
    EXPECT_EQ(Describe(GamemodeManager::GetLoadout()).ammo[1], 20);
}

TEST_F(GamemodeTest, SiegeLoadoutHasOnlyTheHammersUndoubled) {
    Instantiate(*Weapons());
    GamemodeManager::CurrentGamemode = Mode::Siege;
    EXPECT_TRUE(GamemodeManager::AiEnabled());
    Loadout l = Describe(GamemodeManager::GetLoadout());
    EXPECT_EQ(l.names, (std::vector<std::string>{"BuildingHammer", "SledgeHammer"}));
    EXPECT_EQ(l.ammo, (std::vector<int>{10, 1}));
    // The record is checked as well as the item, since in Demolition the doubling is written into
    // the record.
    EXPECT_EQ(RecordMax("BuildingHammer"), 10);
}

TEST_F(GamemodeTest, SpawnPointsFollowTheModeAndTheMainCrate) {
    // Creates a tagged object at a position. With a parent given it becomes that object's child,
    // which is how a siege point belongs to a crate.
    auto point = [](const char* tag, Vector3 at, Transform* parent = nullptr) {
        SceneObject* o = CreateObject(tag, parent);
        o->tag = tag;
        o->transform()->SetPosition(at);
        return o;
    };
    // Nothing tagged: the zero vector in either mode.
    for (Mode m : {Mode::Demolition, Mode::Siege}) {
        GamemodeManager::CurrentGamemode = m;
        EXPECT_EQ(GamemodeManager::GetSpawnPoint(), Vector3{});
    }
    point("Spawnpoint", {1, 0, 0});
    point("Spawnpoint", {2, 0, 0});
    SceneObject* crateA = CreateObject("CrateA");
    SceneObject* crateB = CreateObject("CrateB");
    auto* supplyA = crateA->AddComponent<SiegeSupply>();
    crateB->AddComponent<SiegeSupply>();
    point("SiegeSpawnpoint", {10, 0, 0}, crateA->transform());
    SceneObject* nested = CreateObject("Group", crateA->transform());
    point("SiegeSpawnpoint", {11, 0, 0}, nested->transform());  // a grandchild does not count
    point("SiegeSpawnpoint", {20, 0, 0}, crateB->transform());

    // Collects the x of every point that is drawn; each point has its own x. With at most three
    // points, 64 draws make it very unlikely that one is missed.
    auto drawn = [] {
        std::set<float> xs;
        for (int i = 0; i < 64; ++i) xs.insert(GamemodeManager::GetSpawnPoint().x);
        return xs;
    };
    GamemodeManager::CurrentGamemode = Mode::Demolition;
    EXPECT_EQ(drawn(), (std::set<float>{1, 2}));
    GamemodeManager::CurrentGamemode = Mode::Siege;
    // The point at 11 is included here, because its depth below the crate matters only once a main
    // crate is chosen.
    EXPECT_EQ(drawn(), (std::set<float>{10, 11, 20})) << "no main crate chosen yet: every siege point";
    SiegeSupply::MainSupplies = supplyA;
    EXPECT_EQ(drawn(), (std::set<float>{10}));
    // CrateA takes its points at 10 and 11 with it, while MainSupplies was last set to its
    // component. Were the filter still applied, no point would be left and the zero vector would
    // be drawn.
    Destroy(crateA);
    EXPECT_EQ(drawn(), (std::set<float>{20})) << "a destroyed main crate filters nothing";
}

TEST_F(GamemodeTest, ObjectsOfTheOtherModeAreGoneBeforeTheFirstFrame) {
    for (Mode m : {Mode::Demolition, Mode::Siege}) {
        SCOPED_TRACE(static_cast<int>(m));
        GamemodeManager::CurrentGamemode = m;
        json doc = {{"objects",
                     {{{"name", "DemolitionOnly"}, {"components", {{{"type", "GamemodeObject"}, {"gamemode", 0}}}},
                       {"children", {{{"name", "DemolitionChild"}}}}},
                      {{"name", "SiegeOnly"}, {"components", {{{"type", "GamemodeObject"}, {"gamemode", 1}}}},
                       {"children", {{{"name", "SiegeChild"}}}}}}}};
        ASSERT_TRUE(env.LoadSceneJson(doc));
        bool siege = m == Mode::Siege;
        // No frame has run since the load, so the objects must have been removed during loading.
        // The children are looked up too, as they have no GamemodeObject of their own and go with
        // their parent.
        EXPECT_EQ(engine().Find("SiegeOnly") != nullptr, siege);
        EXPECT_EQ(engine().Find("SiegeChild") != nullptr, siege);
        EXPECT_EQ(engine().Find("DemolitionOnly") != nullptr, !siege);
        EXPECT_EQ(engine().Find("DemolitionChild") != nullptr, !siege);
    }
}

TEST_F(GamemodeTest, SiegeTitleShowsOnlyInASiegeMap) {
    auto* hud = CreateObject("Hud")->AddComponent<UiButtons>();
    auto* text = CreateObject("SiegeText")->AddComponent<Text>();
    hud->SiegeText = text;
    // Each case loads a new scene, and the HUD and its text have to survive that.
    DontDestroyOnLoad(hud->gameObject());
    DontDestroyOnLoad(text->gameObject());
    const struct {
        const char* what;
        Mode mode;
        int buildIndex;
        bool shown;
    } cases[] = {{"siege map", Mode::Siege, 3, true},
                 {"siege mode in the main menu", Mode::Siege, 0, false},
                 {"demolition map", Mode::Demolition, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson({{"objects", json::array()}}, "Scene", c.buildIndex));
        // A known text beforehand tells a title that was left alone from one that was written.
        text->SetText("before");
        GamemodeManager::CurrentGamemode = c.mode;
        GamemodeManager::SiegeSetTitle("Waiting for players");
        // Both conditions are needed: siege mode, and a scene other than build index 0, the main
        // menu.
        EXPECT_EQ(text->text, c.shown ? "Waiting for players" : "before");
    }
}

TEST_F(GamemodeTest, LevelSettingsTurnNightAndFogOnOnlyInSiege) {
    for (Mode m : {Mode::Demolition, Mode::Siege}) {
        SCOPED_TRACE(static_cast<int>(m));
        GamemodeManager::CurrentGamemode = m;
        // Starting with fog on shows that Demolition actively turns it off, and does not merely
        // leave it unset.
        RenderSettings::fog = true;  // a map whose own lighting asks for fog
        json doc = {{"objects",
                     {{{"name", "Sun"}, {"components", {{{"type", "Light"}, {"shadows", 2}, {"intensity", 1.5}}}}},
                      {{"name", "Ground"}, {"components", {{{"type", "Terrain"}}}}},
                      {{"name", "Level"},
                       {"components",
                        {{{"type", "LevelSettings"}, {"NightLightingIntensity", 0.2}, {"NightlightinColor", "#203040"}}}}}}}};
        ASSERT_TRUE(env.LoadSceneJson(doc));
        env.Frame();
        bool siege = m == Mode::Siege;
        EXPECT_EQ(RenderSettings::fog, siege);
        Light* sun = engine().Find("Sun")->GetComponent<Light>();
        // Siege replaces the light's own 1.5 with the level's 0.2, and Demolition leaves the
        // authored value.
        EXPECT_FLOAT_EQ(sun->intensity, siege ? 0.2f : 1.5f);
        EXPECT_EQ(sun->shadows == LightShadows::None, siege);
        EXPECT_FLOAT_EQ(engine().Find("Ground")->GetComponent<Terrain>()->detailObjectDensity, siege ? 0 : 1);
    }
    // The render settings are static, so the fog would otherwise carry over into later tests.
    RenderSettings::Reset();
}

}  // namespace
