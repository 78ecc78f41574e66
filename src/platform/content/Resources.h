// Templates by resource path: Resources::Load("Effects/Fire") reads content/resources/Effects/Fire.json.
#pragma once

#include <memory>
#include <string>

#include "platform/content/Assets.h"
#include "platform/content/Template.h"

class Resources {
public:
    // Null, with an error logged, when the path is unsafe, missing or its content is refused.
    static std::shared_ptr<Template> Load(const std::string& path);
    template <class T>
    static std::shared_ptr<T> LoadAsset(const std::string& path) {
        std::string error;
        auto a = Assets::Load<T>(path, &error);
        if (!a) LogFailure(path, error);
        return a;
    }

private:
    static void LogFailure(const std::string& path, const std::string& error);
};
