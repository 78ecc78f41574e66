// One peer's engine: owns every scene object, runs the frame lifecycle and holds the services.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Coroutine.h"
#include "platform/scene/EngineService.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneManager.h"

class SceneObject;
class Component;
class Behaviour;
class Transform;
class Template;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this thread (each peer runs on its own thread); null when none is made current.
    static Engine* current();
    static void SetCurrent(Engine* engine);

    // One frame: input, physics steps, Update, LateUpdate, render, end of frame, releases, scene switch.
    void Step(float deltaSeconds);
    // Runs exactly one physics step with its FixedUpdate, outside any frame (tests).
    void StepPhysicsOnly();

    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
    SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);
    SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                             Transform* parent = nullptr);
    void Destroy(SceneObject* object, float delaySeconds = 0);
    void Destroy(Component* component);
    void DontDestroyOnLoad(SceneObject* object);

    // Queries over the active scene and the persistent set, in hierarchy order; dead and inactive objects skipped.
    SceneObject* Find(const std::string& name) const;
    SceneObject* FindWithTag(const std::string& tag) const;
    std::vector<SceneObject*> FindGameObjectsWithTag(const std::string& tag) const;
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    std::vector<SceneObject*> AllObjects(bool includeInactive) const;

    SceneManager& Scenes() { return *sceneManager; }
    CoroutineScheduler& Coroutines() { return coroutines; }
    Scene& PersistentScene() { return *persistent; }

    void AddService(std::unique_ptr<EngineService> service);
    const std::vector<std::unique_ptr<EngineService>>& Services() const { return services; }
    // Each service module registers an installer once (a static initialiser in its source file); the
    // application and the test fixture call InstallServices after choosing headless or not. Installers
    // run by ascending order, which is also the order of the services' frame hooks.
    using ServiceInstaller = std::function<void(Engine&)>;
    static void RegisterServiceInstaller(int order, std::string name, ServiceInstaller installer);
    void InstallServices();
    template <class T> T* GetService() const {
        for (auto& s : services)
            if (auto t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    size_t LiveObjectCount() const { return liveObjects; }
    bool IsDevelopment() const { return development; }
    void SetDevelopment(bool on) { development = on; }
    bool IsHeadless() const { return headless; }
    // True while the engine releases everything at its end (no scene switch, no game going on).
    bool IsTearingDown() const { return tearingDown; }
    void SetHeadless(bool on) { headless = on; }

    // Engine internals used by SceneObject, Component and the content loader.
    SceneObject* NewObject(std::string name, Scene* scene, bool prototype);
    void AttachToScene(SceneObject* object, Scene* scene);
    void ActivateSubtree(SceneObject* root);     // Awake and OnEnable where due
    void DeactivateSubtree(SceneObject* root);   // OnDisable and coroutine stop
    void ComponentAdded(Component* c);
    void ComponentEnabledChanged(Component* c);
    void DestroyImmediate(SceneObject* object);  // no deferred step: for unloading and discarded content
    void FlushDestroyed();
    void DestroyScene(Scene& scene);

private:
    friend class SceneManager;

    std::vector<std::unique_ptr<SceneObject>> store;
    size_t liveObjects = 0;
    std::vector<Behaviour*> behaviours;
    std::vector<Behaviour*> pendingStart;
    std::vector<SceneObject*> pendingObjects;     // destroyed, awaiting OnDisable/OnDestroy and release
    std::vector<Component*> pendingComponents;
    struct DelayedDestroy { Ref<SceneObject> object; double at; };
    std::vector<DelayedDestroy> delayed;
    std::unique_ptr<Scene> persistent;
    std::unique_ptr<SceneManager> sceneManager;
    CoroutineScheduler coroutines;
    std::vector<std::unique_ptr<EngineService>> services;
    double fixedAccumulator = 0;
    bool development = false;
    bool headless = true;
    bool flushing = false;
    bool tearingDown = false;

    void RunStarts();
    void RunFixedStep();
    void RunDelayedDestroys();
    void Kill(SceneObject* object);
    void ReleaseObject(SceneObject* object);
    void CompactLists();
    // Calls `f` on every behaviour due for `callback` ("FixedUpdate", "Update", "LateUpdate"), which names a failure.
    template <class F> void ForEachBehaviour(const char* callback, F&& f);
    // OnEnable or OnDisable, whichever brings the component in line with its flag and its object's activity.
    static void RefreshEnabledState(Component* c);
    // OnDisable if OnEnable ran, then OnDestroy if Awake ran; once, each on its own, so a failing OnDisable
    // still lets OnDestroy release what the component holds.
    static void RunDestroyCallbacks(Component* c);
};

// Shorthands for game code: they act on the current thread's engine.
SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);
SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent = nullptr);
SceneObject* Instantiate(const Template& original, Transform* parent = nullptr);
SceneObject* Instantiate(const Template& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent = nullptr);
void Destroy(SceneObject* object, float delaySeconds = 0);
void Destroy(Component* component);
void DontDestroyOnLoad(SceneObject* object);

#include "platform/scene/SceneObject.h"

template <class T> T* Engine::FindObjectOfType(bool includeInactive) const {
    for (auto* o : AllObjects(includeInactive))
        for (auto& c : o->Components())
            if (c->IsAlive() && (includeInactive || c->enabled()))
                if (auto t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto* o : AllObjects(includeInactive))
        for (auto& c : o->Components())
            if (c->IsAlive() && (includeInactive || c->enabled()))
                if (auto t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}
