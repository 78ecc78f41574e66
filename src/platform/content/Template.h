// A loaded template: an inactive prototype hierarchy that Instantiate copies.
#pragma once

#include <memory>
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
};
