#include "platform/content/Template.h"

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"
#include "platform/scene/SceneObject.h"

Template::Template() = default;

Template::~Template() = default;

namespace {
const bool registered = [] {
    Assets::RegisterLoader<Template>([](const std::string& path, std::string& error) {
        return SceneLoader::LoadTemplate(ContentPaths::Resolve("resources/" + path + ".json"), error);
    });
    return true;
}();
}  // namespace
