/*
 * Copies an object hierarchy in passes that share one CopyContext, which maps each original to its
 * copy. CopyObjects creates the objects parent first, Clone then adds the components, and only
 * after that are fields copied through the map and active flags set. Where the new objects live is
 * up to the factory passed in, so the same code serves scenes and templates. FinishConstruction is
 * a separate step, run after the caller has placed the result.
 */
#include "platform/content/ObjectCloner.h"

#include <vector>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/LoadContext.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"

ObjectCloner::Factory ObjectCloner::SceneFactory(Engine& engine, Scene* scene) {
    return [&engine, scene](const std::string& name, SceneObject* parent) {
        // A child gets no scene here because Link takes it from the parent; only a root is given
        // the scene directly.
        SceneObject* o = engine.NewObject(name, parent ? nullptr : scene, true);
        if (parent) Link(o, parent);
        return o;
    };
}

void ObjectCloner::Link(SceneObject* child, SceneObject* parent) {
    Transform* t = child->transform();
    t->parentTransform = parent->transform();
    parent->transform()->AppendChild(t);  // a fresh object was never listed anywhere
    child->ownerScene = parent->ownerScene;
    // Cleared first so that MarkDirty finds the flag unset and cannot take this transform for one
    // already marked.
    t->dirty = false;
    t->MarkDirty();
}

// Leaves activeFlag alone, so a template object keeps its own active setting.
void ObjectCloner::MarkPrototype(SceneObject* object) {
    object->prototype = true;
    object->activeInHierarchyFlag = false;
}

namespace {
struct Pair {
    const SceneObject* original;
    SceneObject* copy;
};

void CopyObjects(const SceneObject& original, const ObjectCloner::Factory& factory, SceneObject* parent,
                 CopyContext& map, std::vector<Pair>& pairs) {
    SceneObject* copy = factory(original.name, parent);
    copy->tag = original.tag;
    copy->layer = original.layer;
    map.map[&original] = copy;
    // The transform comes with the new object instead of from Clone's component loop, so
    // references to it are mapped here.
    map.map[original.transform()] = copy->transform();
    Transform* src = original.transform();
    copy->transform()->SetLocalPosition(src->localPosition());
    copy->transform()->SetLocalRotation(src->localRotation());
    copy->transform()->SetLocalScale(src->localScale());
    pairs.push_back({&original, copy});
    // Destroyed children are left out with their whole subtree, and so get no entry in the map.
    for (Transform* child : src->Children())
        if (child->IsAlive()) CopyObjects(*child->gameObject(), factory, copy, map, pairs);
}
}  // namespace

SceneObject* ObjectCloner::Clone(const SceneObject& original, Engine& engine, Scene* scene) {
    return Clone(original, SceneFactory(engine, scene), nullptr);
}

SceneObject* ObjectCloner::Clone(const SceneObject& original, const Factory& factory, SceneObject* parent) {
    if (!original.IsAlive()) {
        Log::Warning("Cannot instantiate an object that has been destroyed");
        return nullptr;
    }
    CopyContext map;
    std::vector<Pair> pairs;
    CopyObjects(original, factory, parent, map, pairs);

    // First create every component, so references between them can be remapped.
    std::vector<std::pair<const Component*, Component*>> components;
    for (auto& p : pairs) {
        const auto& list = p.original->Components();
        for (size_t i = 1; i < list.size(); ++i) {
            const Component* c = list[i].get();
            if (!c->IsAlive()) continue;
            // Falls back to a lookup by dynamic type when the component carries no typeInfo; the
            // result is stored on the copy, where the field pass below needs it.
            const ComponentTypeInfo* info = c->typeInfo ? c->typeInfo : ComponentRegistry::Instance().Find(typeid(*c));
            if (!info) {
                Log::Warning("A component of an unregistered type was not copied", p.original);
                continue;
            }
            auto made = info->create();
            made->typeInfo = info;
            Component* raw = made.get();
            raw->SetEnabled(c->enabled());
            p.copy->AddComponent(std::move(made));
            map.map[c] = raw;
            components.push_back({c, raw});
        }
    }
    for (auto& [src, dst] : components)
        for (const FieldInfo& f : dst->typeInfo->fields) f.copy(*dst, *src, map);
    // Active flags last: a copy of an inactive object stays inactive without callbacks in between.
    for (auto& p : pairs) p.copy->activeFlag = p.original->activeSelf();
    // CopyObjects pushes an object before its children, so the first pair is the root.
    return pairs.front().copy;
}

// Clears the flag on the whole subtree before the refresh at the end. Descendants have a parent
// and skip that refresh, so it runs at most once, and not at all when the given object itself has
// a parent.
void ObjectCloner::FinishConstruction(SceneObject* root) {
    root->constructing = false;
    for (Transform* child : root->transform()->Children()) FinishConstruction(child->gameObject());
    if (!root->transform()->parent()) root->RefreshActiveInHierarchy(true);
}
