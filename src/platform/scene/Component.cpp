/*
 * Tracks which lifecycle callbacks a component has had and works out which one is due.
 * EnabledStateCallback compares the wanted state with enabledCalled, and RefreshEnabledState runs
 * the difference, so OnEnable and OnDisable alternate.
 */
#include "platform/scene/Component.h"

#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"

Transform* Component::transform() const { return owner ? owner->transform() : nullptr; }
const std::string& Component::name() const { return owner->name; }
const std::string& Component::tag() const { return owner->tag; }
bool Component::CompareTag(const std::string& t) const { return owner->tag == t; }

bool Component::isActiveAndEnabled() const {
    return IsAlive() && enabledFlag && owner && owner->activeInHierarchy();
}

void Component::SetEnabled(bool value) {
    if (enabledFlag == value) return;
    enabledFlag = value;
    // Objects under construction and prototypes only store the flag; no callback runs for them.
    if (owner && !owner->constructing && !owner->IsPrototype())
        if (auto* e = Engine::current()) e->ComponentEnabledChanged(this);
}

void Component::RunAwake() {
    if (awoken) return;
    awoken = true;
    Awake();
}

// Brings OnEnable/OnDisable in line with the enabled flag and the object's activity.
void Component::RefreshEnabledState() {
    const char* due = EnabledStateCallback();
    if (!due) return;
    // Flipped before the call, so a nested refresh does not run the same callback again.
    enabledCalled = !enabledCalled;
    if (enabledCalled)
        OnEnable();
    else
        OnDisable();
}

const char* Component::EnabledStateCallback() const {
    // A dead component counts as disabled, so OnDisable falls due if OnEnable had run.
    const bool shouldBeEnabled = IsAlive() && enabledFlag && owner->activeInHierarchy();
    if (shouldBeEnabled == enabledCalled) return nullptr;
    return shouldBeEnabled ? "OnEnable" : "OnDisable";
}
