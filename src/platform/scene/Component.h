// Base of everything attached to a scene object; engine components (colliders, renderers) derive from it directly.
#pragma once

#include <string>

#include "platform/scene/EngineObject.h"
#include "platform/scene/Ref.h"

class SceneObject;
class Transform;
class ComponentTypeInfo;

class Component : public EngineObject {
public:
    ~Component() override = default;

    SceneObject* gameObject() const { return owner; }
    Transform* transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    // Behaviours, colliders and renderers can be switched off; plain components are always enabled.
    bool enabled() const { return enabledFlag; }
    void SetEnabled(bool value);
    // Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Set by the registry when created by type name; used for copying and content.
    const ComponentTypeInfo* typeInfo = nullptr;

protected:
    friend class SceneObject;
    friend class Engine;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Called at once by Destroy (only for components that had their Awake), before OnDisable/OnDestroy
    // run at the end of the step: services drop the component from their worlds here so it vanishes
    // from queries immediately.
    virtual void OnKilled() {}
    // Behaviour overrides to join the update lists.
    virtual bool IsBehaviour() const { return false; }

private:
    SceneObject* owner = nullptr;
    bool enabledFlag = true;
    bool awoken = false;
    bool enabledCalled = false;  // OnEnable ran without a matching OnDisable
    bool destroyedCalled = false;

    void RunAwake();
    void RefreshEnabledState();
    // The callback RefreshEnabledState would run now: "OnEnable", "OnDisable", or null when neither is due.
    const char* EnabledStateCallback() const;
};

// The component templates are defined with SceneObject; including it here keeps every user of them complete.
#include "platform/scene/SceneObject.h"
