/*
 * Builds icons for the maps, filters and highlights them, and starts the chosen map. Awake
 * completes Maps from the build list, makes the icons, chooses the first map and hides the screen;
 * OpenMapSelecteionScreen later filters those same icons by the current game mode. A pressed icon
 * comes back through OnMapSelected, which keeps a copy in selectedMap. Play checks that copy,
 * starts the host and leaves the scene change to a coroutine.
 */
#include "frontend/MapSelectionScreen.h"

#include <algorithm>

#include "frontend/LoadingScreen.h"
#include "frontend/MainMenu.h"
#include "frontend/MapIconSelection.h"
#include "frontend/NetGameHooks.h"
#include "frontend/SceneName.h"
#include "game/MatchMode.h"
#include "platform/anim/Animator.h"
#include "platform/content/Assets.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiActions.h"

thread_local Ref<MapSelectionScreen> MapSelectionScreen::instance;

namespace {
const auto reg = ComponentType<MapSelectionScreen>("MapSelectionScreen")
                     .Field("MaplistParent", &MapSelectionScreen::MaplistParent)
                     .Field("Maps", &MapSelectionScreen::Maps)
                     .Field("selectedmapAnim", &MapSelectionScreen::selectedmapAnim)
                     .Field("SelectedMapNameText", &MapSelectionScreen::SelectedMapNameText)
                     .Field("SelectedMapIcon", &MapSelectionScreen::SelectedMapIcon)
                     .Field("NoMapsNote", &MapSelectionScreen::NoMapsNote)
                     .Field("PlayButton", &MapSelectionScreen::PlayButton);

const bool actions =
    (UiActions::Define<MapSelectionScreen>("MapSelectionScreen", "OpenMapSelecteionScreen",
                                           &MapSelectionScreen::OpenMapSelecteionScreen),
     UiActions::Define<MapSelectionScreen>("MapSelectionScreen", "CloseMapScreen", &MapSelectionScreen::CloseMapScreen),
     UiActions::Define<MapSelectionScreen>("MapSelectionScreen", "ReturnToMenu", &MapSelectionScreen::ReturnToMenu),
     UiActions::Define<MapSelectionScreen>("MapSelectionScreen", "OnPlayButtonPressed",
                                           &MapSelectionScreen::OnPlayButtonPressed),
     true);

// Icons generated for the maps live beside each other as content/resources/Maps/<scene name>.png.
std::shared_ptr<Texture> IconFor(const std::string& sceneName) {
    // The error text is dropped, so a map without a picture file logs nothing from here.
    std::string ignored;
    return Assets::Load<Texture>("resources/Maps/" + sceneName, &ignored);
}
}  // namespace

void MapSelectionScreen::AddMissingBuildScenes() {
    SceneManager& scenes = Engine::current()->Scenes();
    const int count = scenes.sceneCountInBuildSettings();
    // Names become indices first, because the range check and the search for unlisted scenes below
    // both compare MapSceneId. A SceneName therefore overrides any MapSceneId given beside it.
    for (Map& m : Maps)
        if (!m.SceneName.empty()) m.MapSceneId = scenes.IndexFromName(m.SceneName);
    // Entries naming scenes outside the build list could never start; they are dropped.
    std::erase_if(Maps, [&](const Map& m) {
        // Index 0 is the main menu, so maps run from 1 to count - 1. With a count of 4, entries 1
        // to 3 stay, while -1, 0 and 4 are dropped.
        const bool bad = m.MapSceneId <= 0 || m.MapSceneId >= count;
        if (bad) Log::Warning("Map '" + m.MapName + "' names scene " + std::to_string(m.MapSceneId) +
                              ", which is not a map of the build list; left out", gameObject());
        return bad;
    });
    // With a count of 4 and entries for scenes 1 and 3, only scene 2 is added. It takes its scene
    // name as the shown name and the default modes of Map: offered in Demolition, not in Siege.
    for (int index = 1; index < count; ++index) {
        const bool listed = std::any_of(Maps.begin(), Maps.end(), [&](const Map& m) { return m.MapSceneId == index; });
        if (listed) continue;
        Map m;
        m.MapName = scenes.NameFromIndex(index);
        m.MapSceneId = index;
        m.MapIcon = IconFor(m.MapName);
        Maps.push_back(std::move(m));
    }
}

void MapSelectionScreen::Awake() {
    instance = this;
    AddMissingBuildScenes();
    if (Transform* parent = MaplistParent.get()) {
        // The children are collected before any is destroyed, so the walk by index does not depend
        // on when Destroy detaches them.
        std::vector<SceneObject*> old;
        for (int i = 0; i < parent->childCount(); ++i) old.push_back(parent->GetChild(i)->gameObject());
        for (SceneObject* o : old) Destroy(o);
        auto tpl = Resources::Load("Ui/Map");
        for (const Map& map : Maps) {
            // Without the template no icons are made, but Maps stays intact and its first entry is
            // still chosen below.
            if (!tpl || !tpl->Root()) break;
            SceneObject* icon = Instantiate(*tpl, parent);
            Transform* t = icon->transform();
            // The map's picture goes on the first child of the template; the root's own Image is
            // the background that the highlight colours.
            if (t->childCount() > 0)
                if (Image* image = t->GetChild(0)->gameObject()->GetComponent<Image>()) image->sprite = map.MapIcon;
            if (Text* name = icon->GetComponentInChildren<Text>(true)) name->SetText(map.MapName);
            MapIconSelection* selection = icon->GetComponent<MapIconSelection>();
            // A template without the component gets one here, so each icon carries its map and can
            // be highlighted.
            if (!selection) selection = icon->AddComponent<MapIconSelection>();
            selection->mapRef = map;
            icons.emplace_back(selection);
        }
    }
    // Done after the icons exist, so the first map's tile lights up too. With no maps, selectedMap
    // keeps its default index 0, which CanPlay refuses.
    if (!Maps.empty()) OnMapSelected(Maps.front());
    SetScreenVisible(false);
}

void MapSelectionScreen::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

// Only the first child is switched; this object stays active, so it can be reopened through
// `instance`.
void MapSelectionScreen::SetScreenVisible(bool visible) {
    Transform* t = transform();
    if (t && t->childCount() > 0) t->GetChild(0)->gameObject()->SetActive(visible);
}

bool MapSelectionScreen::IsOpen() const {
    Transform* t = transform();
    return t && t->childCount() > 0 && t->GetChild(0)->gameObject()->activeSelf();
}

void MapSelectionScreen::OpenMapSelecteionScreen() {
    SetScreenVisible(true);
    const int mode = static_cast<int>(MatchMode::CurrentGamemode);
    bool any = false;
    // Tiles are hidden, not destroyed, so a change of mode needs no rebuild. In mode 1 a map with
    // gm_Siege false disappears; if no tile is offered, `any` stays false and the note shows.
    for (const Ref<MapIconSelection>& icon : icons) {
        MapIconSelection* i = icon.get();
        if (!i) continue;
        const bool offered = i->mapRef.OfferedIn(mode);
        i->gameObject()->SetActive(offered);
        any = any || offered;
    }
    if (SceneObject* note = NoMapsNote.get()) note->SetActive(!any);
    // A map chosen under the other mode stays chosen, but Play waits for a map this mode offers.
    RefreshPlayButton();
}

bool MapSelectionScreen::CanPlay() const {
    // The index test rules out the default record, which OfferedIn alone would accept in
    // Demolition.
    return selectedMap.MapSceneId > 0 && selectedMap.OfferedIn(static_cast<int>(MatchMode::CurrentGamemode));
}

void MapSelectionScreen::RefreshPlayButton() {
    if (Button* play = PlayButton.get()) play->interactable = CanPlay();
}

void MapSelectionScreen::OnMapSelected(const Map& map) {
    if (Animator* anim = selectedmapAnim.get()) anim->SetTrigger("Reset");
    selectedMap = map;
    if (Text* name = SelectedMapNameText.get()) name->SetText(map.MapName);
    if (Image* icon = SelectedMapIcon.get()) icon->sprite = map.MapIcon;
    // Tiles are matched by build index because the chosen map is a copy; entries sharing an index
    // light up together.
    for (const Ref<MapIconSelection>& tile : icons)
        if (MapIconSelection* t = tile.get()) t->SetHighlighted(t->mapRef.MapSceneId == map.MapSceneId);
    RefreshPlayButton();
}

void MapSelectionScreen::CloseMapScreen() { SetScreenVisible(false); }

void MapSelectionScreen::ReturnToMenu() {
    SetScreenVisible(false);
    if (MainMenu* menu = MainMenu::instance.get()) menu->ShowMenu();
}

void MapSelectionScreen::OnPlayButtonPressed() {
    const std::string sceneName = SceneName::FromIndex(selectedMap.MapSceneId);
    if (selectedMap.MapSceneId <= 0 || sceneName.empty())
        return Log::Warning("No map is chosen; nothing to start", gameObject());
    // Checked again here, so a press that arrives by another way than the button's `interactable`
    // state is still refused.
    if (!CanPlay())
        return Log::Warning("'" + selectedMap.MapName + "' is not offered in " +
                                MatchMode::GamemodeName(MatchMode::CurrentGamemode) + "; nothing to start",
                            gameObject());
    // The host must be running before the coroutine starts, since LoadRoutine changes the scene
    // only on a server.
    if (!NetGameHooks::StartSingleplayer()) return Log::Error("The single-player game could not start", gameObject());
    StartLoading(sceneName);
}

void MapSelectionScreen::StartLoading(const std::string& sceneName) { StartCoroutine(LoadRoutine(sceneName)); }

// The name is taken by value because the coroutine outlives its caller; a reference would dangle
// after the wait.
Coroutine MapSelectionScreen::LoadRoutine(std::string sceneName) {
    if (LoadingScreen* loading = LoadingScreen::instance.get()) loading->StartLoading();
    co_await WaitForSeconds(kLoadingDelay);
    // The server is looked up after the wait, so a game that ended during that second loads
    // nothing.
    NetworkManager* net = NetworkManager::Singleton;
    if (net && net->IsServer()) NetGameHooks::LoadMapForAll(sceneName);
}
