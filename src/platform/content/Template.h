// A loaded template: an inactive prototype hierarchy that Instantiate copies.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Asset.h"

class SceneObject;

class Template final : public Asset {
public:
    Template();
    ~Template() override;
    SceneObject* Root() const { return objects.empty() ? nullptr : objects.front().get(); }

    // Owned here, never in a scene: prototypes get no callbacks and are found by no query.
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::string path;  // the resource path it was loaded from ("Effects/Fire"); empty for templates built in code

    // Called once for every template loaded by path, before anyone instantiates it (services that give
    // templates an identity, such as networked objects naming their template, register here at start-up).
    using LoadedHook = std::function<void(Template&)>;
    static void AddLoadedHook(LoadedHook hook);
};
