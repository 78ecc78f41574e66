/*
 * Answers each request from a per-thread cache keyed by type and path, and runs the registered
 * loader only on a miss. Loaders sit in one table shared by every thread under a mutex, while the
 * cache and the set of loads in progress are thread-local and need no lock. A failed load isn't
 * cached, so asking again runs the loader again.
 */
#include "platform/content/Assets.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/content/ContentPaths.h"

namespace {
std::mutex loaderMutex;
std::unordered_map<std::type_index, Assets::Loader>& LoaderTable() {
    static std::unordered_map<std::type_index, Assets::Loader> table;
    return table;
}
// Per peer: assets hold engine objects of their own thread.
thread_local std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> cache;
thread_local std::set<std::pair<std::type_index, std::string>> loading;
}  // namespace

void Assets::RegisterLoaderFor(std::type_index type, Loader loader) {
    std::lock_guard lock(loaderMutex);
    LoaderTable()[type] = std::move(loader);
}

std::shared_ptr<Asset> Assets::LoadFor(std::type_index type, const std::string& path, std::string& error) {
    if (!ContentPaths::IsSafeRelative(path)) {
        error = "'" + path + "' is not a plain content path";
        return nullptr;
    }
    auto key = std::make_pair(type, path);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Still in this set, the key's own loader is running further up this thread's stack; going on
    // would recurse without end.
    if (loading.count(key)) {
        error = "'" + path + "' refers to itself";
        return nullptr;
    }
    // Copied out so the lock is released before the loader runs: a loader may load further assets
    // and come back here.
    Loader loader;
    {
        std::lock_guard lock(loaderMutex);
        auto it = LoaderTable().find(type);
        if (it != LoaderTable().end()) loader = it->second;
    }
    if (!loader) {
        error = "no loader for this kind of asset";
        return nullptr;
    }
    loading.insert(key);
    auto asset = loader(path, error);
    loading.erase(key);
    if (!asset) return nullptr;
    asset->path = path;
    cache[key] = asset;
    return asset;
}

void Assets::ClearCache() { cache.clear(); }
