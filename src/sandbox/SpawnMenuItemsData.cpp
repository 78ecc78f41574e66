/*
 * Loads the spawn menu's item list from JSON and registers that loader with Assets. Each entry's
 * template and optional picture are loaded along with it, so a returned list has a template for
 * every item. The loader returns either the whole list or null with the reason in error.
 */
#include "sandbox/SpawnMenuItemsData.h"

#include <nlohmann/json.hpp>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/content/SceneLoader.h"

namespace {
constexpr size_t kMaxFileBytes = 256 * 1024;

std::shared_ptr<SpawnMenuItemsData> LoadItems(const std::string& path, std::string& error) {
    std::string file = ContentPaths::Resolve(path + ".json");
    nlohmann::json j;
    if (!SceneLoader::ReadJson(file, j, error, kMaxFileBytes)) return nullptr;
    if (!j.is_object() || !j.contains("Items") || !j["Items"].is_array()) {
        error = file + ": expected an object with a list \"Items\"";
        return nullptr;
    }
    const auto& list = j["Items"];
    if (list.size() > SpawnMenuItemsData::kMaxItems) {
        error = file + ": more than " + std::to_string(SpawnMenuItemsData::kMaxItems) + " items";
        return nullptr;
    }
    auto data = std::make_shared<SpawnMenuItemsData>();
    // One bad entry refuses the whole file. Skipping it would shift the later indices, which are
    // the numbers peers exchange: without entry 2, entry 3 would become 2.
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        const std::string where = file + ": Items[" + std::to_string(i) + "]";
        // A missing key and a value that is not a string both read as empty, so a numeric "Name"
        // is refused like an absent one.
        auto text = [&e](const char* key) { return e.contains(key) && e[key].is_string() ? e[key].get<std::string>() : ""; };
        if (!e.is_object() || text("Name").empty() || text("Template").empty()) {
            error = where + ": needs a \"Name\" and a \"Template\"";
            return nullptr;
        }
        SpawnMenuItem item;
        item.Name = text("Name");
        std::string why;
        item.Template = Assets::Load<Template>(text("Template"), &why);
        if (!item.Template) {
            error = where + ": template: " + why;
            return nullptr;
        }
        if (!text("Image").empty()) {
            item.Image = Assets::Load<Texture>(text("Image"), &why);
            if (!item.Image) {
                error = where + ": image: " + why;
                return nullptr;
            }
        }
        data->Items.push_back(std::move(item));
    }
    return data;
}

const bool registered = (Assets::RegisterLoader<SpawnMenuItemsData>(LoadItems), true);
}  // namespace

// Matches by template pointer and name, so a button's copy of an item is still found. The picture
// is not compared, and the first of equal entries wins.
int SpawnMenuItemsData::IndexOf(const SpawnMenuItem& item) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Template == item.Template && Items[i].Name == item.Name) return static_cast<int>(i);
    return -1;
}
