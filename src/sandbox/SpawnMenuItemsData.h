// The spawn menu's items, read from a data file (e.g. "Data/SpawnMenuItems" is content/Data/SpawnMenuItems.json):
// {"Items": [{"Name": "Crate", "Image": "Textures/Items/Crate", "Template": "Items/Crate"}, ...]}.
// An item's index in Items is its number on the wire, so every peer loads the same file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/content/Asset.h"
#include "platform/content/Template.h"
#include "platform/render/Texture.h"

struct SpawnMenuItem {
    std::string Name;                   // shown translated on the button
    std::shared_ptr<Texture> Image;     // the button's picture; may be missing
    std::shared_ptr<::Template> Template;  // what is created
};

class SpawnMenuItemsData final : public Asset {
public:
    static constexpr size_t kMaxItems = 256;
    std::vector<SpawnMenuItem> Items;

    // The index of this item in Items, or -1.
    int IndexOf(const SpawnMenuItem& item) const;
};
