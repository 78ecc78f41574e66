/*
 * Builds an object around its Transform and keeps its activity in step with its ancestors.
 * Component additions and activity changes are recorded here first, then passed to the current
 * thread's engine, unless the object is a prototype, under construction or dead. The recursive
 * helpers walk the hierarchy through the Transform children.
 */
#include "platform/scene/SceneObject.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Transform.h"

SceneObject::SceneObject(std::string objectName) : name(std::move(objectName)) {
    auto t = std::make_unique<Transform>();
    t->owner = this;
    transformComponent = t.get();
    components.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Done before the members are destroyed, so handles already test false while component
    // destructors run; the base destructor would come too late for that.
    MarkDead();
    for (auto& c : components)
        if (c->IsAlive()) c->MarkDead();
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    if (dynamic_cast<Transform*>(component.get())) {
        Log::Warning("An object has exactly one Transform; the extra one was not added", this);
        return nullptr;
    }
    Component* raw = component.get();
    raw->owner = this;
    components.push_back(std::move(component));
    if (!constructing && !prototype && IsAlive())
        if (auto* e = Engine::current()) e->ComponentAdded(raw);
    return raw;
}

void SceneObject::SetActive(bool value) {
    if (activeFlag == value) return;
    activeFlag = value;
    bool parentActive = transformComponent->parent() ? transformComponent->parent()->gameObject()->activeInHierarchy()
                                                     : true;
    bool was = activeInHierarchyFlag;
    RefreshActiveInHierarchy(parentActive);
    // Under an inactive parent, SetActive(true) changes only the object's own flag: the hierarchy
    // flag is false before and after, so the engine isn't called.
    if (constructing || prototype || !IsAlive() || was == activeInHierarchyFlag) return;
    if (auto* e = Engine::current()) {
        if (activeInHierarchyFlag)
            e->ActivateSubtree(this);
        else
            e->DeactivateSubtree(this);
    }
}

SceneObject* SceneObject::ParentObject() const {
    Transform* p = transformComponent->parent();
    return p ? p->gameObject() : nullptr;
}

// Children keep their own flag, so one switched off stays off when its parent is reactivated.
void SceneObject::RefreshActiveInHierarchy(bool parentActive) {
    activeInHierarchyFlag = parentActive && activeFlag && !prototype;
    for (auto* child : transformComponent->Children()) child->gameObject()->RefreshActiveInHierarchy(activeInHierarchyFlag);
}

void SceneObject::SetSceneRecursive(Scene* s) {
    ownerScene = s;
    for (auto* child : transformComponent->Children()) child->gameObject()->SetSceneRecursive(s);
}

// Parents come before children, and a skipped object hides its whole subtree. Prototypes are
// exempt from the activity test because their hierarchy flag is held false.
void SceneObject::CollectSubtree(std::vector<SceneObject*>& out, bool includeInactive) const {
    if (!IsAlive() || (!includeInactive && !activeInHierarchyFlag && !prototype)) return;
    out.push_back(const_cast<SceneObject*>(this));
    for (auto* child : transformComponent->Children()) child->gameObject()->CollectSubtree(out, includeInactive);
}
