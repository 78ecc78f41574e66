// Loads assets by type and content-relative path through registered loaders, caching them per peer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/content/Asset.h"

class Assets {
public:
    // A loader fills `error` and returns null on failure.
    using Loader = std::function<std::shared_ptr<Asset>(const std::string& path, std::string& error)>;

    template <class T>
    static void RegisterLoader(std::function<std::shared_ptr<T>(const std::string&, std::string&)> loader) {
        RegisterLoaderFor(std::type_index(typeid(T)), [loader](const std::string& p, std::string& e) {
            return std::static_pointer_cast<Asset>(loader(p, e));
        });
    }

    // Null with `error` set when the path is unsafe, the type has no loader, or loading failed.
    template <class T>
    static std::shared_ptr<T> Load(const std::string& path, std::string* error = nullptr) {
        std::string e;
        auto a = LoadFor(std::type_index(typeid(T)), path, e);
        if (error) *error = e;
        return std::dynamic_pointer_cast<T>(a);
    }

    // Drops this peer's cache (scene tools, tests).
    static void ClearCache();

private:
    static void RegisterLoaderFor(std::type_index type, Loader loader);
    static std::shared_ptr<Asset> LoadFor(std::type_index type, const std::string& path, std::string& error);
};
