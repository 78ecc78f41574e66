// Copies object hierarchies component by component through the registered fields, remapping inner references.
#pragma once

#include <functional>
#include <string>

class SceneObject;
class Engine;
class Scene;

class ObjectCloner {
public:
    // Makes a new object that is still being built (no callbacks yet); `parent` may be null.
    using Factory = std::function<SceneObject*(const std::string& name, SceneObject* parent)>;

    static Factory SceneFactory(Engine& engine, Scene* scene);

    // The copy is still under construction; the caller places it and calls FinishConstruction.
    static SceneObject* Clone(const SceneObject& original, Engine& engine, Scene* scene);
    static SceneObject* Clone(const SceneObject& original, const Factory& factory, SceneObject* parent);
    static void FinishConstruction(SceneObject* root);
    static void Link(SceneObject* child, SceneObject* parent);
    static void MarkPrototype(SceneObject* object);
};
