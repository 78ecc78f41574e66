/*
 * Polls once per frame, from an object that outlives scene changes, until the wanted map is the
 * active scene; if loading ends without it or takes too long, it reports the failure and quits.
 */
#include "launch/MapLoadWatch.h"

#include <cstdio>

#include "platform/app/SystemServices.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"

void MapLoadWatch::Watch(const std::string& map) {
    SceneObject* o = CreateObject("MapLoadWatch");
    DontDestroyOnLoad(o);
    o->AddComponent<MapLoadWatch>()->map = map;
}

void MapLoadWatch::Update() {
    Engine* engine = Engine::current();
    if (!engine) return;
    if (engine->Scenes().GetActiveScene().name == map) {
        Destroy(gameObject());
        return;
    }
    ++frames;
    NetworkManager* nm = NetworkManager::Singleton;
    bool stillLoading = engine->Scenes().IsLoadPending() || (nm && nm->SceneManager().IsLoading());
    // The first two updates never fail the run; from the third, it fails once nothing is loading,
    // or at frame 600 regardless.
    if (frames < 3 || (stillLoading && frames < kPatienceFrames)) return;
    std::string message = "The map '" + map + "' could not be loaded; see the log for why";
    Log::Error(message);
    std::fprintf(stderr, "shatterbox: %s\n", message.c_str());
    Destroy(gameObject());
    SystemServices::Quit(1);
}
