// Builds scene objects from JSON scene and template files; a content error refuses the whole file.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/content/LoadContext.h"
#include "platform/content/ObjectCloner.h"

class Engine;
class Scene;
class SceneObject;
class Template;

class SceneLoader {
public:
    static constexpr size_t kMaxFileBytes = 256u << 20;
    static constexpr int kMaxDepth = 64;

    // Objects are created still under construction in `scene`; on error they are discarded, the errors
    // logged, and false returned.
    static bool LoadScene(const std::string& path, Engine& engine, Scene& scene);
    static bool LoadSceneFromJson(const nlohmann::json& doc, const std::string& path, Engine& engine, Scene& scene);
    static std::shared_ptr<Template> LoadTemplate(const std::string& path, std::string& error);
    static std::shared_ptr<Template> LoadTemplateFromJson(const nlohmann::json& doc, const std::string& path,
                                                          std::string& error);
    static void FinishConstruction(SceneObject* root) { ObjectCloner::FinishConstruction(root); }

    // Reads a file into JSON; false with `error` set when it is missing, larger than `maxBytes` or not JSON.
    static bool ReadJson(const std::string& path, nlohmann::json& out, std::string& error,
                         size_t maxBytes = kMaxFileBytes);

private:
    static SceneObject* BuildObject(const nlohmann::json& j, LoadContext& ctx, const ObjectCloner::Factory& factory,
                                    SceneObject* parent, int depth);
    static void ReadComponent(const nlohmann::json& j, SceneObject* object, LoadContext& ctx);
    static void ReadTransform(const nlohmann::json& j, SceneObject* object, LoadContext& ctx);
};
