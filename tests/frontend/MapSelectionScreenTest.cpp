/*
 * Checks the map selection: which entries become icons, which icons a mode shows, what is chosen
 * and when Play starts a game. MakeScreen builds a small scene with invented maps and known
 * results, while LoadMainMenu brings the game's own maps, whose names and number the tests read
 * rather than assume. The mode is the static GamemodeManager::CurrentGamemode; opening the screen
 * applies it to the icons, so the tests set the mode first and open the screen after.
 */
#include "frontend/MapSelectionScreen.h"

#include "frontend/FrontendTestSupport.h"
#include "frontend/LoadingScreen.h"
#include "frontend/MapIconSelection.h"
#include "platform/net/NetworkManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace {

class MapSelectionScreenTest : public FrontendTest {
protected:
    // A screen over the maps A (Demolition), B (both modes) and C (Siege, named by scene), plus entries naming
    // no scene of the build list.
    MapSelectionScreen* MakeScreen() {
        // The place in the list is the scene's index: Menu is 0, A 1, B 2 and C 3.
        engine().Scenes().SetBuildList({"Menu", "A", "B", "C"});
        // With no flags a map counts for Demolition alone, as Alpha does. Lost names index 9 of a
        // list that ends at 3. Renamed has a usable index 1 but a scene name that is not in the
        // list, and the name decides, so it is dropped with a warning too.
        const nlohmann::json maps = {
            {{"MapName", "Alpha"}, {"MapSceneId", 1}},
            {{"MapName", "Bravo"}, {"MapSceneId", 2}, {"gm_Siege", true}},
            {{"MapName", "Charlie"}, {"SceneName", "C"}, {"gm_Demolition", false}, {"gm_Siege", true}},
            {{"MapName", "Lost"}, {"MapSceneId", 9}},
            {{"MapName", "Renamed"}, {"SceneName", "Nowhere"}, {"MapSceneId", 1}},
        };
        const nlohmann::json doc = {
            {"objects",
             {{{"name", "Canvas"},
               {"components", {{{"type", "Canvas"}}}},
               {"children",
                {{{"name", "Maps"},
                  {"components",
                   {{{"type", "MapSelectionScreen"},
                     {"MaplistParent", {{"ref", "Canvas/Maps/Screen/List"}}},
                     {"SelectedMapNameText", {{"ref", "Canvas/Maps/Screen/Name"}}},
                     {"Maps", maps}}}},
                  {"children",
                   {{{"name", "Screen"},
                     {"children",
                      {{{"name", "List"}, {"children", {{{"name", "Placeholder"}}}}},
                       {{"name", "Name"}, {"components", {{{"type", "Text"}}}}}}}}}}}}}}}}};
        // EXPECT and not ASSERT, since ASSERT returns without a value and this method returns a
        // pointer; callers check that for null.
        EXPECT_TRUE(env.LoadSceneJson(doc, "Menu"));
        return MapSelectionScreen::instance.get();
    }
    // Gives the names in icon order, so a test can compare whole lists. A mode hides icons by
    // switching them off and leaves them in Icons(), which keeps the indices steady.
    std::vector<std::string> ShownIcons(MapSelectionScreen* s) {
        std::vector<std::string> shown;
        for (const auto& icon : s->Icons())
            if (icon && icon->gameObject()->activeSelf()) shown.push_back(icon->mapRef.MapName);
        return shown;
    }
};

TEST_F(MapSelectionScreenTest, IconsAreFilteredByModeAndTheChoiceIsKept) {
    MapSelectionScreen* s = MakeScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(log().Contains("Map 'Lost'", LogLevel::Warning));
    EXPECT_TRUE(log().Contains("Map 'Renamed'", LogLevel::Warning));
    // Five entries less Lost and Renamed; the first of the rest is the choice at creation.
    ASSERT_EQ(s->Icons().size(), 3u);
    EXPECT_EQ(s->MaplistParent->childCount(), 3);  // the placeholder went
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->selectedMap.MapName, "Alpha");
    EXPECT_EQ(s->SelectedMapNameText->text, "Alpha");
    EXPECT_EQ(s->Icons()[1]->gameObject()->GetComponentInChildren<Text>(true)->text, "Bravo");

    struct Case {
        GamemodeManager::Gamemode mode;
        std::vector<std::string> shown;
    };
    // Siege comes twice, so icons hidden by Demolition have to come back.
    const Case cases[] = {
        {GamemodeManager::Gamemode::Siege, {"Bravo", "Charlie"}},
        {GamemodeManager::Gamemode::Demolition, {"Alpha", "Bravo"}},
        {GamemodeManager::Gamemode::Siege, {"Bravo", "Charlie"}},
    };
    for (const Case& c : cases) {
        GamemodeManager::CurrentGamemode = c.mode;
        s->OpenMapSelecteionScreen();
        EXPECT_TRUE(s->IsOpen());
        EXPECT_EQ(ShownIcons(s), c.shown) << static_cast<int>(c.mode);
        // A Demolition-only choice stays chosen even while it is hidden.
        EXPECT_EQ(s->selectedMap.MapName, "Alpha");
    }

    // Pressing an icon chooses its map.
    ASSERT_TRUE(Click(s->Icons()[2]->gameObject()));
    EXPECT_EQ(s->selectedMap.MapSceneId, 3);
    EXPECT_EQ(s->SelectedMapNameText->text, "Charlie");
    s->CloseMapScreen();
    EXPECT_FALSE(s->IsOpen());
}

TEST_F(MapSelectionScreenTest, OnlyTheChosenTileStandsOut) {
    LoadMainMenu();  // the game's own tiles, as the player sees them
    MapSelectionScreen* s = MapSelectionScreen::instance.get();
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->Icons().size(), 2u);
    auto background = [](const Ref<MapIconSelection>& tile) { return tile->GetComponent<Image>()->color; };
    // Taken from tile 1 because the first map is the one chosen at the start, so this tile still
    // has its ordinary colour.
    const Color plain = background(s->Icons()[1]);
    for (size_t chosen = 0; chosen < s->Icons().size(); ++chosen) {
        ASSERT_TRUE(Click(s->Icons()[chosen]->gameObject()));
        for (size_t i = 0; i < s->Icons().size(); ++i) {
            const Ref<MapIconSelection>& tile = s->Icons()[i];
            EXPECT_EQ(tile->highlighted(), i == chosen) << chosen << " " << i;
            // Compares two truth values, so it fails both for a chosen tile without the highlight
            // and for another tile that has it.
            EXPECT_EQ(background(tile) == tile->highlightColor, i == chosen) << chosen << " " << i;
            if (i != chosen) {
                EXPECT_EQ(background(tile), plain) << chosen << " " << i;
            }
        }
    }
    EXPECT_NE(plain, s->Icons()[0]->highlightColor);
}

TEST_F(MapSelectionScreenTest, EveryMapOfTheBuildListIsOffered) {
    LoadMainMenu();
    MapSelectionScreen* s = MapSelectionScreen::instance.get();
    ASSERT_NE(s, nullptr);
    const auto& build = engine().Scenes().BuildList();
    // Index 0 is the menu and no map. As the counts match and each index from 1 up is found, no
    // scene is missing and none is listed twice.
    ASSERT_EQ(s->Maps.size(), build.size() - 1);
    for (size_t i = 1; i < build.size(); ++i) {
        auto it = std::find_if(s->Maps.begin(), s->Maps.end(),
                               [&](const Map& m) { return m.MapSceneId == static_cast<int>(i); });
        ASSERT_NE(it, s->Maps.end()) << build[i];
        EXPECT_FALSE(it->MapName.empty());
    }
    // A mode without maps says so instead of showing an empty list.
    ASSERT_TRUE(s->NoMapsNote);
    for (int mode : {1, 0}) {
        GamemodeManager::CurrentGamemode = static_cast<GamemodeManager::Gamemode>(mode);
        s->OpenMapSelecteionScreen();
        const bool none = std::none_of(s->Maps.begin(), s->Maps.end(), [&](const Map& m) { return m.OfferedIn(mode); });
        EXPECT_EQ(s->NoMapsNote->activeSelf(), none) << mode;
    }
    // The maps the menu lists by name come with their pictures.
    for (const Map& m : s->Maps) {
        if (!m.SceneName.empty()) {
            EXPECT_TRUE(m.MapIcon) << m.MapName;
        }
    }
}

TEST_F(MapSelectionScreenTest, PlayStartsASinglePlayerGameBehindTheLoadingScreen) {
    LoadMainMenu();
    Networking::RunningSingleplayer = false;  // left over from a lobby
    MapSelectionScreen* s = MapSelectionScreen::instance.get();
    ASSERT_TRUE(s && LoadingScreen::instance);
    // Kept as copies, because the screen belongs to the menu scene and is gone once the map has
    // loaded.
    const int target = s->selectedMap.MapSceneId;
    const std::string name = engine().Scenes().NameFromIndex(target);
    ASSERT_FALSE(name.empty());

    s->OnPlayButtonPressed();
    EXPECT_TRUE(Networking::RunningSingleplayer);
    EXPECT_TRUE(ServerLobbyUi::GameStarted);
    ASSERT_TRUE(NetworkManager::Singleton && NetworkManager::Singleton->IsServer());
    EXPECT_TRUE(Networking::instance);
    EXPECT_TRUE(LoadingScreen::instance->IsShowing());

    // 0.8 of the delay stays short of the change and 0.4 more makes 1.2, past it. Neither check
    // sits on the exact moment, where the length of a frame would decide.
    env.RunFor(MapSelectionScreen::kLoadingDelay * 0.8f);
    EXPECT_EQ(engine().Scenes().GetActiveScene().buildIndex, 0);
    EXPECT_GT(LoadingScreen::instance->Progress(), 0.0f);
    EXPECT_LT(LoadingScreen::instance->Progress(), 1.0f);

    env.RunFor(MapSelectionScreen::kLoadingDelay * 0.4f);
    EXPECT_EQ(engine().Scenes().GetActiveScene().name, name);
    ASSERT_TRUE(LoadingScreen::instance);
    EXPECT_FALSE(LoadingScreen::instance->IsShowing());
    EXPECT_FLOAT_EQ(LoadingScreen::instance->Progress(), 1.0f);
    EXPECT_TRUE(Networking::instance);  // the network game came along
}

TEST_F(MapSelectionScreenTest, PlayWaitsForAMapTheModeOffers) {
    MapSelectionScreen* s = MakeScreen();
    ASSERT_NE(s, nullptr);
    // MakeScreen's content names no play button, so one is supplied before the screen opens.
    s->PlayButton = CreateObject("Play")->AddComponent<Button>();
    struct Case {
        GamemodeManager::Gamemode mode;
        int icon;  // -1: keep the choice
        bool playable;
    };
    // The rows build on one another: the choice carries over, so row 2 judges the Alpha of row 1
    // under Siege. Row 4 chooses Charlie while Demolition hides its icon, which is why
    // OnMapSelected is called instead of a click.
    const Case cases[] = {
        {GamemodeManager::Gamemode::Demolition, -1, true},  // Alpha, chosen at creation
        {GamemodeManager::Gamemode::Siege, -1, false},      // Alpha is not a siege map
        {GamemodeManager::Gamemode::Siege, 1, true},        // Bravo is
        {GamemodeManager::Gamemode::Demolition, 2, false},  // Charlie is siege only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " icon " + std::to_string(c.icon));
        GamemodeManager::CurrentGamemode = c.mode;
        s->OpenMapSelecteionScreen();
        if (c.icon >= 0) s->OnMapSelected(s->Icons()[static_cast<size_t>(c.icon)]->mapRef);
        EXPECT_EQ(s->PlayButton->interactable, c.playable);
        EXPECT_EQ(s->CanPlay(), c.playable);
    }
    // Pressed anyway (by a script or a stale button), a map of the other mode is not started.
    GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
    s->OnMapSelected(s->Icons()[0]->mapRef);
    s->OnPlayButtonPressed();
    EXPECT_TRUE(log().Contains("not offered in Siege", LogLevel::Warning));
    EXPECT_EQ(NetworkManager::Singleton, nullptr);
    // The mode is static and outlives the screen, so it is put back.
    GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Demolition;
}

// A component added with no content has neither maps nor references, so Play must stop before it
// uses either.
TEST_F(MapSelectionScreenTest, NoMapChosenStartsNothing) {
    engine().Scenes().SetBuildList({"Menu"});
    SceneObject* o = CreateObject("Maps");
    auto* s = o->AddComponent<MapSelectionScreen>();
    EXPECT_TRUE(s->Maps.empty());
    s->OnPlayButtonPressed();
    EXPECT_TRUE(log().Contains("No map is chosen", LogLevel::Warning));
    EXPECT_EQ(NetworkManager::Singleton, nullptr);
}

}  // namespace
