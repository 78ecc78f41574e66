/*
 * Owns the scene objects and drives them through each frame: services, Start, fixed physics steps,
 * Update, coroutines, LateUpdate and rendering. Instantiating puts a copy in the store, attaches
 * it to a scene and then activates its subtree, which runs Awake and OnEnable and queues Start.
 * Destruction has two stages: Kill marks a subtree dead at once and queues it, and FlushDestroyed
 * later runs the callbacks and frees the memory. A thread-local current engine lets game code
 * reach the engine without a pointer; Step, InstallServices and the destructor select their own
 * engine while they run.
 */
#include "platform/scene/Engine.h"

#include <algorithm>
#include <exception>

#include "platform/content/ObjectCloner.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Time.h"

namespace {
thread_local Engine* currentEngine = nullptr;

// Game code failures are logged under the name of the callback that failed, and the frame goes on, as a player
// would expect.
template <class F>
void Guarded(const char* callback, Component* c, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string(callback) + " failed: " + e.what(), c ? c->gameObject() : nullptr);
    } catch (...) {
        Log::Error(std::string(callback) + " failed with an unknown exception", c ? c->gameObject() : nullptr);
    }
}

void CollectAll(SceneObject* root, std::vector<SceneObject*>& out) {
    out.push_back(root);
    for (auto* child : root->transform()->Children()) CollectAll(child->gameObject(), out);
}

// Calls f on `root` and everything below it, depth first, listed before the first call. Most objects that come and
// go are leaves, such as a structure's plates, and need no list.
template <class F>
void ForSubtree(SceneObject* root, F&& f) {
    if (root->transform()->Children().empty()) {
        f(root);
        return;
    }
    std::vector<SceneObject*> subtree;
    CollectAll(root, subtree);
    for (SceneObject* o : subtree) f(o);
}
}  // namespace

Engine* Engine::current() { return currentEngine; }
void Engine::SetCurrent(Engine* engine) { currentEngine = engine; }

Engine::Engine()
    : persistent(std::make_unique<Scene>("DontDestroyOnLoad", -1)), sceneManager(std::make_unique<SceneManager>(*this)) {
    if (!currentEngine) currentEngine = this;
}

// Makes itself current so that callbacks using Engine::current() reach the engine being torn down,
// then restores the previous one, or null if that was this engine. Scenes go before services
// because their callbacks may still use them.
Engine::~Engine() {
    Engine* previous = currentEngine;
    currentEngine = this;
    tearingDown = true;
    coroutines.StopAll();
    // Unload everything with callbacks so that services and game code can let go.
    DestroyScene(sceneManager->GetActiveScene());
    DestroyScene(*persistent);
    // Later services may rely on earlier ones (the renderer on the window's context): release in reverse.
    while (!services.empty()) services.pop_back();
    sceneManager.reset();
    store.clear();
    currentEngine = previous == this ? nullptr : previous;
}

SceneObject* Engine::NewObject(std::string name, Scene* scene, bool constructing) {
    auto obj = std::make_unique<SceneObject>(std::move(name));
    SceneObject* raw = obj.get();
    raw->constructing = constructing;
    // The index lets ReleaseObject find the object without a search; it must be updated whenever
    // the store is reordered.
    raw->storeIndex = store.size();
    store.push_back(std::move(obj));
    ++liveObjects;
    AttachToScene(raw, scene);
    raw->RefreshActiveInHierarchy(true);
    return raw;
}

void Engine::AttachToScene(SceneObject* object, Scene* scene) {
    object->ownerScene = scene;
    if (scene) scene->AddRoot(object);
}

SceneObject* Engine::CreateObject(std::string name, Transform* parent) {
    SceneObject* o = NewObject(std::move(name), &sceneManager->GetActiveScene(), false);
    if (parent) o->transform()->SetParent(parent, false);
    return o;
}

// The copy is parented before FinishConstruction and activated last, so Awake and OnEnable already
// see the final hierarchy. Returns null when the cloner yields nothing.
SceneObject* Engine::Instantiate(const SceneObject& original, Transform* parent) {
    Scene* scene = parent ? parent->gameObject()->scene() : &sceneManager->GetActiveScene();
    SceneObject* copy = ObjectCloner::Clone(original, *this, scene);
    if (!copy) return nullptr;
    if (parent) copy->transform()->SetParent(parent, false);
    ObjectCloner::FinishConstruction(copy);
    copy->RefreshActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : true);
    if (copy->activeInHierarchy()) ActivateSubtree(copy);
    return copy;
}

SceneObject* Engine::Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                                 Transform* parent) {
    Scene* scene = parent ? parent->gameObject()->scene() : &sceneManager->GetActiveScene();
    SceneObject* copy = ObjectCloner::Clone(original, *this, scene);
    if (!copy) return nullptr;
    if (parent) copy->transform()->SetParent(parent, false);
    // Set after parenting and before activation, so Awake already reads the requested pose.
    copy->transform()->SetPositionAndRotation(position, rotation);
    ObjectCloner::FinishConstruction(copy);
    copy->RefreshActiveInHierarchy(parent ? parent->gameObject()->activeInHierarchy() : true);
    if (copy->activeInHierarchy()) ActivateSubtree(copy);
    return copy;
}

// Also reached through ActivateSubtree for components that woke before, so each step tolerates
// repeats: RunAwake returns if already done, registered keeps a behaviour from entering the update
// list twice, and the enabled state changes only when it differs.
void Engine::ComponentAdded(Component* c) {
    SceneObject* o = c->gameObject();
    if (!o->activeInHierarchy()) return;  // Awake waits for the first activation
    Guarded("Awake", c, [&] { c->RunAwake(); });
    // Awake may have destroyed its own component.
    if (!c->IsAlive()) return;
    if (c->IsBehaviour()) {
        auto* b = static_cast<Behaviour*>(c);
        if (!b->registered) {
            b->registered = true;
            behaviours.push_back(b);
        }
    }
    ComponentEnabledChanged(c);
}

void Engine::ComponentEnabledChanged(Component* c) {
    if (!c->IsAlive() || !c->gameObject()->activeInHierarchy()) {
        RefreshEnabledState(c);
        return;
    }
    // OnEnable must not come before Awake; ComponentAdded calls this again once Awake has run.
    if (!c->awoken) return;
    RefreshEnabledState(c);
    if (c->IsBehaviour() && c->enabledCalled) {
        auto* b = static_cast<Behaviour*>(c);
        // Toggling before the first Start can queue the same behaviour twice; RunStarts skips the
        // second entry because startCalled is set by then.
        if (!b->startCalled) pendingStart.push_back(b);
    }
}

void Engine::ActivateSubtree(SceneObject* root) {
    std::vector<SceneObject*> objects;
    CollectAll(root, objects);
    for (auto* o : objects) {
        // Goes by index and rereads the size because an Awake can add components and reallocate
        // the vector. Activity is checked again each time, since an earlier callback may have
        // switched the object off or destroyed it.
        for (size_t i = 0; i < o->components.size(); ++i) {
            Component* c = o->components[i].get();
            if (!c->IsAlive() || !o->IsAlive() || !o->activeInHierarchy()) continue;
            if (i == 0) continue;  // the Transform
            ComponentAdded(c);
        }
    }
}

// Expects the activity flags to be cleared already, as EnabledStateCallback derives OnDisable from
// them. Coroutines are stopped rather than paused, so reactivating the object does not bring them
// back.
void Engine::DeactivateSubtree(SceneObject* root) {
    std::vector<SceneObject*> objects;
    CollectAll(root, objects);
    for (auto* o : objects) {
        for (size_t i = 1; i < o->components.size(); ++i) {
            Component* c = o->components[i].get();
            RefreshEnabledState(c);
            if (c->IsBehaviour()) coroutines.StopAll(static_cast<Behaviour*>(c));
        }
    }
}

void Engine::Destroy(SceneObject* object, float delaySeconds) {
    if (!object || !object->IsAlive()) return;
    if (object->IsPrototype()) {
        Log::Warning("Destroying a template is not allowed; instantiate it and destroy the copy", object);
        return;
    }
    if (delaySeconds > 0) {
        // The Ref lets the entry lapse if the object goes first. The deadline is in scaled time: 2
        // seconds requested at time 10 gives 12, and a timeScale of 0 holds it off.
        delayed.push_back({Ref<SceneObject>(object), Time::timeAsDouble + delaySeconds});
        return;
    }
    Kill(object);
}

void Engine::Destroy(Component* component) {
    if (!component || !component->IsAlive()) return;
    SceneObject* o = component->gameObject();
    if (component == o->transform()) {
        Log::Warning("A Transform cannot be destroyed; destroy its object instead", o);
        return;
    }
    component->MarkDead();
    if (component->awoken) component->OnKilled();
    pendingComponents.push_back(component);
}

// Takes the whole subtree out of play at once but queues only its root; OnDisable, OnDestroy and
// the release follow in FlushDestroyed. The object must still be alive, or liveObjects would be
// lowered twice.
void Engine::Kill(SceneObject* object) {
    object->transform()->DetachFromParent();
    ForSubtree(object, [this](SceneObject* o) {
        o->MarkDead();
        --liveObjects;
        for (auto& c : o->components) {
            if (!c->IsAlive()) continue;
            c->MarkDead();
            if (c->awoken) c->OnKilled();  // never-awoken components were never handed to a service
        }
    });
    pendingObjects.push_back(object);
}

void Engine::DestroyImmediate(SceneObject* object) {
    if (!object) return;
    if (object->IsAlive()) Kill(object);
    // Flushes everything pending, not just this object. Called from within a flush it returns at
    // once, and the running flush takes the object in a later round.
    FlushDestroyed();
}

void Engine::ReleaseObject(SceneObject* root) {
    ForSubtree(root, [this](SceneObject* o) {
        size_t idx = o->storeIndex;
        if (idx >= store.size() || store[idx].get() != o) return;
        // Swaps with the last entry and pops, so nothing shifts: releasing index 1 of 5 moves
        // entry 4 to slot 1 and updates its storeIndex before the store shrinks to 4.
        if (idx != store.size() - 1) {
            std::swap(store[idx], store.back());
            store[idx]->storeIndex = idx;
        }
        store.back()->transform()->children.clear();  // the subtree is released here, not through the parent
        store.pop_back();
    });
}

// Must run before the dead behaviours are freed, since both lists hold raw pointers.
void Engine::CompactLists() {
    auto dead = [](Behaviour* b) { return !b->IsAlive(); };
    std::erase_if(behaviours, dead);
    std::erase_if(pendingStart, dead);
}

void Engine::FlushDestroyed() {
    // A nested flush from an OnDestroy callback would free objects the outer loop still walks.
    if (flushing) return;
    flushing = true;
    // OnDestroy may destroy more; each round takes what the last one added.
    for (int round = 0; round < 64 && (!pendingObjects.empty() || !pendingComponents.empty()); ++round) {
        // Moved out first, so destroys made by the callbacks land in the emptied lists and wait
        // for the next round. Whatever remains after 64 rounds stays queued for the next flush.
        auto components = std::move(pendingComponents);
        pendingComponents.clear();
        for (auto* c : components) {
            RunDestroyCallbacks(c);
            if (c->IsBehaviour()) coroutines.StopAll(static_cast<Behaviour*>(c));
        }
        auto objects = std::move(pendingObjects);
        pendingObjects.clear();
        for (auto* root : objects)
            ForSubtree(root, [&](SceneObject* o) {
                for (size_t i = 1; i < o->components.size(); ++i) {
                    Component* c = o->components[i].get();
                    RunDestroyCallbacks(c);
                    if (c->IsBehaviour()) coroutines.StopAll(static_cast<Behaviour*>(c));
                }
            });
        CompactLists();
        // Components are erased before objects are released because this reads c->gameObject(),
        // which may be among the objects freed below.
        for (auto* c : components) {
            auto& list = c->gameObject()->components;
            std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
        for (auto* root : objects) ReleaseObject(root);
    }
    flushing = false;
}

void Engine::DestroyScene(Scene& scene) {
    auto roots = scene.roots;
    for (auto* r : roots)
        if (r->IsAlive()) Kill(r);
    scene.roots.clear();
    FlushDestroyed();
}

void Engine::DontDestroyOnLoad(SceneObject* object) {
    if (!object || !object->IsAlive()) return;
    Transform* root = object->transform()->root();
    if (root != object->transform())
        Log::Warning("DontDestroyOnLoad only works for root objects; its root is kept instead", object);
    SceneObject* r = root->gameObject();
    // Leaving here keeps an object that is already persistent from being added as a root twice.
    if (r->ownerScene == persistent.get()) return;
    if (r->ownerScene) r->ownerScene->RemoveRoot(r);
    persistent->AddRoot(r);
    r->SetSceneRecursive(persistent.get());
}

std::vector<SceneObject*> Engine::AllObjects(bool includeInactive) const {
    std::vector<SceneObject*> out;
    auto add = [&](const Scene& s) {
        for (auto* r : s.roots) r->CollectSubtree(out, includeInactive);
    };
    // The active scene comes first, so Find and FindWithTag prefer its objects to persistent ones
    // with the same name or tag.
    add(const_cast<SceneManager&>(*sceneManager).GetActiveScene());
    add(*persistent);
    return out;
}

SceneObject* Engine::Find(const std::string& name) const {
    for (auto* o : AllObjects(false))
        if (o->name == name) return o;
    return nullptr;
}

SceneObject* Engine::FindWithTag(const std::string& tag) const {
    for (auto* o : AllObjects(false))
        if (o->tag == tag) return o;
    return nullptr;
}

std::vector<SceneObject*> Engine::FindGameObjectsWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    for (auto* o : AllObjects(false))
        if (o->tag == tag) out.push_back(o);
    return out;
}

void Engine::AddService(std::unique_ptr<EngineService> service) { services.push_back(std::move(service)); }

namespace {
struct InstallerEntry {
    int order;
    std::string name;
    Engine::ServiceInstaller install;
};
// Filled by static initialisers before main, read-only afterwards.
std::vector<InstallerEntry>& Installers() {
    static std::vector<InstallerEntry> list;
    return list;
}
}  // namespace

void Engine::RegisterServiceInstaller(int order, std::string name, ServiceInstaller installer) {
    Installers().push_back({order, std::move(name), std::move(installer)});
}

void Engine::InstallServices() {
    auto list = Installers();
    // Registration order across source files is not something to rely on, so the order number
    // decides; equal numbers keep the order they were registered in.
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.order < b.order; });
    Engine* previous = currentEngine;
    currentEngine = this;
    for (auto& entry : list) entry.install(*this);
    currentEngine = previous;
}

void Engine::RefreshEnabledState(Component* c) {
    if (const char* callback = c->EnabledStateCallback()) Guarded(callback, c, [&] { c->RefreshEnabledState(); });
}

// Flags change before the calls, so a callback that throws or re-enters is not run again.
// OnDisable comes only if OnEnable ran, and OnDestroy only after Awake.
void Engine::RunDestroyCallbacks(Component* c) {
    if (c->destroyedCalled) return;
    c->destroyedCalled = true;
    if (c->enabledCalled) {
        c->enabledCalled = false;
        Guarded("OnDisable", c, [&] { c->OnDisable(); });
    }
    if (c->awoken) Guarded("OnDestroy", c, [&] { c->OnDestroy(); });
}

template <class F>
void Engine::ForEachBehaviour(const char* callback, F&& f) {
    // Behaviours added during the pass start next frame; destroyed ones are skipped at once.
    size_t n = behaviours.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours[i];
        if (!b->IsAlive() || !b->startCalled || !b->enabled() || !b->gameObject()->activeInHierarchy()) continue;
        Guarded(callback, b, [&] { f(b); });
    }
}

// A Start may enable or create further behaviours, which the next round picks up; beyond 16 rounds
// they wait for the next call. Behaviours found disabled are dropped here and queued again by
// ComponentEnabledChanged once enabled.
void Engine::RunStarts() {
    for (int round = 0; round < 16 && !pendingStart.empty(); ++round) {
        auto batch = std::move(pendingStart);
        pendingStart.clear();
        for (auto* b : batch) {
            if (!b->IsAlive() || b->startCalled || !b->isActiveAndEnabled()) continue;
            b->startCalled = true;
            Guarded("Start", b, [&] { b->Start(); });
        }
    }
}

// FixedUpdate acts first, services then simulate, and coroutines waiting for the step resume after
// both. deltaTime is left at the fixed value, so callers put their own back.
void Engine::RunFixedStep() {
    Time::inFixedTimeStep = true;
    Time::deltaTime = Time::fixedDeltaTime;
    Time::fixedTime += Time::fixedDeltaTime;
    ForEachBehaviour("FixedUpdate", [](Behaviour* b) { b->FixedUpdate(); });
    for (auto& s : services) s->PhysicsStep(Time::fixedDeltaTime);
    coroutines.ResumeFixedUpdate();
    Time::inFixedTimeStep = false;
    FlushDestroyed();
}

void Engine::StepPhysicsOnly() {
    RunStarts();
    float saved = Time::deltaTime;
    RunFixedStep();
    Time::deltaTime = saved;
}

void Engine::RunDelayedDestroys() {
    if (delayed.empty()) return;
    double now = Time::timeAsDouble;
    // Kill can reach OnKilled code that queues more delayed destroys, so the list is emptied
    // before the walk and entries not yet due are put back.
    auto due = delayed;
    delayed.clear();
    for (auto& d : due) {
        if (!d.object) continue;
        if (d.at <= now + 1e-7)
            Kill(d.object.get());
        else
            delayed.push_back(d);
    }
}

void Engine::Step(float deltaSeconds) {
    Engine* previous = currentEngine;
    currentEngine = this;
    if (!(deltaSeconds >= 0)) deltaSeconds = 0;  // NaN or negative clocks never run time backwards

    Time::unscaledDeltaTime = deltaSeconds;
    Time::unscaledTime += deltaSeconds;
    Time::realtimeSinceStartupAsDouble += deltaSeconds;
    Time::realtimeSinceStartup = static_cast<float>(Time::realtimeSinceStartupAsDouble);
    // Caps long frames before scaling: with maximumDeltaTime 0.1 and timeScale 2, a 0.5 second
    // frame advances scaled time by 0.2 and unscaled time by 0.5. A negative timeScale counts as
    // 0.
    float scaled = std::min(deltaSeconds, Time::maximumDeltaTime) * std::max(0.0f, Time::timeScale);
    Time::timeAsDouble += scaled;
    Time::time = static_cast<float>(Time::timeAsDouble);
    ++Time::frameCount;
    Time::deltaTime = scaled;  // services that run before the physics steps read this frame's time

    for (auto& s : services) s->BeginFrame();
    RunStarts();

    fixedAccumulator += scaled;
    const double fixedStep = Time::fixedDeltaTime;
    // Runs as many whole steps as have built up: 0.05 seconds at a step of 0.02 gives two, and
    // about 0.01 carries over. The tolerance keeps rounding from delaying a due step, and without
    // the first test a step of zero would loop forever.
    while (fixedStep > 0 && fixedAccumulator >= fixedStep - 1e-7) {
        RunFixedStep();
        fixedAccumulator -= fixedStep;
    }
    if (fixedAccumulator < 0) fixedAccumulator = 0;
    Time::deltaTime = scaled;

    // Behaviours enabled during the physics steps get their Start before their first Update.
    RunStarts();
    ForEachBehaviour("Update", [](Behaviour* b) { b->Update(); });
    RunDelayedDestroys();
    coroutines.ResumeAfterUpdate();
    ForEachBehaviour("LateUpdate", [](Behaviour* b) { b->LateUpdate(); });
    for (auto& s : services) s->Render();
    coroutines.ResumeEndOfFrame();
    for (auto& s : services) s->EndFrame();
    // Objects killed since the last flush stay in memory through rendering and EndFrame and are
    // released here; a pending scene load follows, after this frame's callbacks.
    FlushDestroyed();
    sceneManager->ProcessPendingLoad();
    currentEngine = previous ? previous : this;
}

// These free functions forward to the calling thread's current engine and need one to be set.
SceneObject* CreateObject(std::string name, Transform* parent) {
    return Engine::current()->CreateObject(std::move(name), parent);
}
SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
    return Engine::current()->Instantiate(original, parent);
}
SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent) {
    return Engine::current()->Instantiate(original, position, rotation, parent);
}
SceneObject* Instantiate(const Template& original, Transform* parent) {
    if (!original.Root()) return nullptr;
    return Engine::current()->Instantiate(*original.Root(), parent);
}
SceneObject* Instantiate(const Template& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent) {
    if (!original.Root()) return nullptr;
    return Engine::current()->Instantiate(*original.Root(), position, rotation, parent);
}
void Destroy(SceneObject* object, float delaySeconds) { Engine::current()->Destroy(object, delaySeconds); }
void Destroy(Component* component) { Engine::current()->Destroy(component); }
void DontDestroyOnLoad(SceneObject* object) { Engine::current()->DontDestroyOnLoad(object); }
