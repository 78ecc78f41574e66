// The map selection: lists the maps as icons, filters them by game mode and starts the chosen one in single player.
#pragma once

#include <string>
#include <vector>

#include "frontend/Map.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/Ref.h"

class Animator;
class Button;
class Image;
class MapIconSelection;
class SceneObject;
class Text;
class Transform;

class MapSelectionScreen final : public Behaviour {
public:
    static thread_local Ref<MapSelectionScreen> instance;
    // Seconds the loading screen shows before the host switches every peer to the map.
    static constexpr float kLoadingDelay = 1.0f;

    Ref<Transform> MaplistParent;
    // In display order. Scenes of the build list that no entry names are added after these.
    std::vector<Map> Maps;
    Ref<Animator> selectedmapAnim;
    Ref<Text> SelectedMapNameText;
    Ref<Image> SelectedMapIcon;
    Map selectedMap;
    Ref<SceneObject> NoMapsNote;  // shown instead of an empty list when the mode offers no map
    Ref<Button> PlayButton;       // pressable only while the chosen map is offered in the current mode

    // Shows the screen (the first child of this object) with only the icons of maps offered in the current mode.
    void OpenMapSelecteionScreen();
    void OnMapSelected(const Map& map);
    void CloseMapScreen();
    void ReturnToMenu();
    // Starts the chosen map as a single-player host game behind the loading screen.
    void OnPlayButtonPressed();
    // Shows the loading screen, waits, then has the host switch every peer to `sceneName`.
    void StartLoading(const std::string& sceneName);

    // The icons made at creation, in the order of Maps.
    const std::vector<Ref<MapIconSelection>>& Icons() const { return icons; }
    bool IsOpen() const;
    // The chosen map is one the current mode offers.
    bool CanPlay() const;

private:
    void Awake() override;
    void OnDestroy() override;
    void AddMissingBuildScenes();
    void SetScreenVisible(bool visible);
    void RefreshPlayButton();
    Coroutine LoadRoutine(std::string sceneName);

    std::vector<Ref<MapIconSelection>> icons;
};
