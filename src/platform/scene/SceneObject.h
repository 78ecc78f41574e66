// A named, tagged object in a scene with one Transform and any components.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/EngineObject.h"
#include "platform/scene/Ref.h"

class Scene;
class Transform;

class SceneObject final : public EngineObject {
public:
    explicit SceneObject(std::string objectName = "Object");
    ~SceneObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform* transform() const { return transformComponent; }
    Scene* scene() const { return ownerScene; }

    bool activeSelf() const { return activeFlag; }
    bool activeInHierarchy() const { return activeInHierarchyFlag; }
    void SetActive(bool value);
    bool CompareTag(const std::string& t) const { return tag == t; }

    // Template prototypes and objects still being built get no callbacks.
    bool IsPrototype() const { return prototype; }

    // The object takes ownership; the returned pointer is for access only. Outside construction
    // the engine is told of the component before this returns, so values needed at that point must
    // come through the constructor arguments.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AddComponent(std::move(c));
        return raw;
    }
    Component* AddComponent(std::unique_ptr<Component> component);

    // The cast accepts base classes and interfaces as T, and the earliest added match wins. Dead
    // components are skipped, but disabled ones are returned.
    template <class T> T* GetComponent() const {
        for (auto& c : components)
            if (c->IsAlive())
                if (auto t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components)
            if (c->IsAlive())
                if (auto t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& Components() const { return components; }
    SceneObject* ParentObject() const;  // the object of the parent transform, or none for a root

private:
    friend class Engine;
    friend class Component;
    friend class Transform;
    friend class Scene;
    friend class ObjectCloner;
    friend class SceneLoader;

    std::vector<std::unique_ptr<Component>> components;  // [0] is the Transform
    // Points at the Transform owned by components[0], so transform() needs no search.
    Transform* transformComponent = nullptr;
    Scene* ownerScene = nullptr;
    // The object's own switch, kept even while an ancestor is inactive.
    bool activeFlag = true;
    // Cached result of the own flag combined with the ancestors' flags, refreshed down the subtree
    // by RefreshActiveInHierarchy. It starts false, so a fresh object counts as inactive until the
    // first refresh.
    bool activeInHierarchyFlag = false;
    bool prototype = false;
    // While set, AddComponent and SetActive update the object without telling the engine.
    bool constructing = false;
    size_t storeIndex = static_cast<size_t>(-1);

    void RefreshActiveInHierarchy(bool parentActive);
    void SetSceneRecursive(Scene* s);
    void CollectSubtree(std::vector<SceneObject*>& out, bool includeInactive) const;
};

#include "platform/scene/Transform.h"

// The search starts with this object and goes depth first, so a match below the first child comes
// before one in the second child. Without includeInactive, an inactive starting object gives null
// at once, unless it is a prototype.
template <class T> T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    std::vector<SceneObject*> all;
    CollectSubtree(all, includeInactive);
    for (auto* o : all)
        if (auto t = o->GetComponent<T>()) return t;
    return nullptr;
}

// Results keep hierarchy order, then the order of addition within each object.
template <class T> std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<SceneObject*> all;
    CollectSubtree(all, includeInactive);
    std::vector<T*> out;
    for (auto* o : all)
        for (auto* t : o->GetComponents<T>()) out.push_back(t);
    return out;
}

// Starts at this object, then climbs until the root's null parent ends the loop. Activity isn't
// checked, unlike in the child searches.
template <class T> T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->ParentObject())
        if (auto c = o->GetComponent<T>()) return c;
    return nullptr;
}

// Defined here because the bodies need the complete SceneObject type. They go through owner, which
// AddComponent sets after construction, so a component's constructor can't use them.
template <class T> T* Component::GetComponent() const { return owner->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return owner->GetComponentInParent<T>(); }
