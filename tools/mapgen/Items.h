// The spawn menu's content: the spawnable items (templates under resources/Items), their pictures, the list
// that numbers them for the network, and the button template of the menu's grid.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "Common.h"
#include "Hud.h"
#include "Textures.h"

namespace mapgen {

// Item roots stand 0.5 m off the surface they were placed at, so their shapes reach 0.5 m below the origin.
constexpr double kItemFloor = -0.5;

// `path` must be the file's place under resources/ without the extension, the same one WriteItems
// writes to, because the object carries it as its TemplatePath. `moving` adds a NetworkTransform,
// which the crate and barrel with their rigid bodies ask for and the fixed wall and ramp do not.
inline json Networked(json o, const std::string& path, bool moving) {
    AddComponent(o, {{"type", "NetworkObject"}, {"TemplatePath", path}});
    if (moving) AddComponent(o, {{"type", "NetworkTransform"}});
    return o;
}

inline json CrateItem() {
    // A unit cube centred on the origin reaches down to -0.5, exactly kItemFloor, so it needs no
    // offset.
    json o = Cube("Crate", {}, {1, 1, 1}, "Materials/Wood");
    AddComponent(o, {{"type", "BoxCollider"}});
    AddComponent(o, {{"type", "Rigidbody"}, {"mass", 25}});
    AddComponent(o, {{"type", "Damagable"}});
    return Networked(o, "Items/Crate", true);
}

// An octagonal drum: two square prisms turned 45 degrees to each other, with darker bands.
inline json BarrelItem() {
    json o = Obj("Barrel");
    // One capsule on the root stands for the whole drum. Its radius of 0.3 lies between the
    // prisms' flat sides at 0.26 and their corners at about 0.37.
    AddComponent(o, {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 0.9}});
    AddComponent(o, {{"type", "Rigidbody"}, {"mass", 40}});
    AddComponent(o, {{"type", "Damagable"}});
    for (double yaw : {0.0, 45.0}) {
        AddChild(o, Cube("Drum", {}, {0.52, 0.9, 0.52}, "Materials/Items/BarrelBlue", {0, yaw, 0}));
        // The bands are 0.025 wider than the drum, so they stand out by 0.0125 on each side
        // instead of sharing its faces.
        for (double y : {-0.28, 0.28}) AddChild(o, Cube("Band", {0, y, 0}, {0.545, 0.05, 0.545}, "Materials/Items/BarrelBand", {0, yaw, 0}));
    }
    return Networked(o, "Items/Barrel", true);
}

// A static wedge to jump the car from: a tilted deck on a block, its low edge on the surface.
inline json RampItem() {
    json o = Obj("Ramp");
    // The sine gives the height gained along the sloping deck: sin(14 degrees) * 4.2 is about 1.02
    // m.
    const double len = 4.2, pitch = 14, rad = pitch * 3.14159265358979 / 180;
    const double rise = std::sin(rad) * len;
    // The deck turns about its centre, so it is raised by half the rise. The low end's middle then
    // lies 0.05 above the floor, and with half the thickness below that, its bottom corner dips
    // about 0.02 under the surface and leaves no gap.
    json deck = Cube("Deck", {0, kItemFloor + rise / 2 + 0.05, 0}, {2.4, 0.15, len}, "Materials/Concrete", {-pitch, 0, 0});
    AddComponent(deck, {{"type", "BoxCollider"}});
    AddChild(o, deck);
    // The block stands under the raised +z half, from z = 0.45 to 2.05, and rises from the floor
    // to about 0.01. The deck's underside is near 0.09 at the block's inner end and climbs from
    // there, so the block does not poke through.
    json support = Cube("Support", {0, kItemFloor + rise / 4, len / 4 + 0.2}, {2.3, rise / 2, len / 2 - 0.5}, "Materials/Concrete");
    AddComponent(support, {{"type", "BoxCollider"}});
    AddChild(o, support);
    return Networked(o, "Items/Ramp", false);
}

// Works on its own copy, so the body passed in keeps its name and gains no network component.
inline json RagdollItem(json ragdoll) {
    ragdoll["name"] = "Ragdoll";
    return Networked(ragdoll, "Items/Ragdoll", false);
}

// --- pictures --------------------------------------------------------------------------------------------

inline Image ItemPicture(const std::string& item) {
    // y runs downwards here, and later shapes paint over earlier ones, so each picture goes from
    // back to front. `item` is the picture name from ItemSpec, not the shown name; an unknown one
    // returns the image with nothing drawn.
    Image m(128, 128);
    // Splits 0xRRGGBB into channels from 0 to 1: 0x2F5C9E gives 47, 92 and 158, or about 0.18,
    // 0.36 and 0.62.
    auto hex = [](unsigned v, double& r, double& g, double& b) {
        r = ((v >> 16) & 255) / 255.0;
        g = ((v >> 8) & 255) / 255.0;
        b = (v & 255) / 255.0;
    };
    auto rect = [&](double cx, double cy, double w, double h, double deg, unsigned color) {
        double r, g, b;
        hex(color, r, g, b);
        m.Rect(cx, cy, w, h, deg, float(r), float(g), float(b));
    };
    auto disc = [&](double cx, double cy, double radius, unsigned color) {
        double r, g, b;
        hex(color, r, g, b);
        m.Disc(cx, cy, radius, float(r), float(g), float(b));
    };
    if (item == "Crate") {
        rect(64, 66, 92, 92, 0, 0x8A6238);
        rect(64, 66, 80, 80, 0, 0xA67A48);
        rect(64, 66, 108, 12, 45, 0x6E4C2A);
        rect(64, 66, 92, 10, 0, 0x6E4C2A);
    } else if (item == "Barrel") {
        rect(64, 66, 64, 96, 0, 0x2F5C9E);
        disc(64, 20, 32, 0x3A6DB5);
        rect(64, 42, 66, 7, 0, 0x1E3A63);
        rect(64, 92, 66, 7, 0, 0x1E3A63);
    } else if (item == "Ragdoll") {
        disc(64, 22, 13, 0xE0AC85);
        rect(64, 56, 28, 42, 0, 0xB5452F);
        rect(42, 52, 10, 38, 25, 0xE0AC85);
        rect(86, 52, 10, 38, -25, 0xE0AC85);
        rect(55, 98, 12, 42, 8, 0x3A3F4A);
        rect(73, 98, 12, 42, -8, 0x3A3F4A);
    } else if (item == "Car") {
        rect(64, 72, 112, 30, 0, 0xC23A2B);
        rect(58, 50, 60, 22, 0, 0x26384A);
        rect(58, 40, 56, 4, 0, 0xC23A2B);
        disc(32, 90, 14, 0x1A1A1A);
        disc(96, 90, 14, 0x1A1A1A);
        disc(32, 90, 6, 0xB8BEC4);
        disc(96, 90, 6, 0xB8BEC4);
        rect(118, 68, 6, 8, 0, 0xFFF2B0);
    } else if (item == "Wall") {
        // Steps of 22 and 21 against plates of 20 x 19 leave joints 2 pixels wide. The parity of
        // row + col alternates the two browns like a chessboard.
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 5; ++col)
                rect(20 + col * 22, 22 + row * 21, 20, 19, 0, (row + col) % 2 ? 0x8A6238 : 0x9C7043);
    } else if (item == "Ramp") {
        double r, g, b;
        hex(0x9A9A94, r, g, b);
        // The wedge is filled by a test on each point, as a rectangle cannot give it. The slope
        // starts at (10, 104) and rises 0.55 per pixel, reaching y = 104 - 108 * 0.55 = 44.6 at x
        // = 118.
        m.Fill([](double x, double y) { return x >= 10 && x <= 118 && y <= 104 && y >= 104 - (x - 10) * 0.55; }, float(r), float(g), float(b));
        rect(64, 108, 112, 8, 0, 0x5C7A45);
    }
    return m;
}

// --- the menu's list and button ----------------------------------------------------------------------------

struct ItemSpec {
    const char* name;     // shown, translated
    const char* picture;  // Textures/Items/<picture>
    const char* templ;    // resource path
};

// The position in this list is the item's number on the network, so inserting or reordering
// entries renumbers the ones after them. The car's template is written by MapGen.cpp; WriteItems
// adds only its picture and list entry.
inline const std::vector<ItemSpec>& ItemList() {
    static const std::vector<ItemSpec> items = {
        {"Crate", "Crate", "Items/Crate"},   {"Barrel", "Barrel", "Items/Barrel"}, {"Ragdoll", "Ragdoll", "Items/Ragdoll"},
        {"Car", "Car", "Vehicles/Car"},      {"Wooden wall", "Wall", "Items/Wall"}, {"Ramp", "Ramp", "Items/Ramp"},
    };
    return items;
}

// A picture above its name; pressing it places the item.
inline json SpawnItemButton() {
    json b = WithId(Obj("SpawnItem"), "SpawnItem");
    b["layer"] = "UI";
    // The same size as a cell of the grid in Hud().
    AddComponent(b, {{"type", "RectTransform"}, {"sizeDelta", {150, 150}}});
    AddComponent(b, ImageComp(json::array({1, 1, 1, 0.12})));
    AddComponent(b, {{"type", "Button"},
                     {"onClick", {{{"target", RefTo("SpawnItem")}, {"component", "SpawnMenuItemButton"}, {"method", "OnClicked"}}}}});
    AddComponent(b, {{"type", "SpawnMenuItemButton"}});
    json picture = {{"name", "Picture"}};
    // Leaves a 120 x 100 picture whose lower edge is 25 + 12 = 37 units up, just where the name's
    // box, 3 to 37, ends.
    AddComponent(picture, {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}},
                           {"sizeDelta", {-30, -50}}, {"anchoredPosition", {0, 12}}});
    AddComponent(picture, ImageComp("#FFFFFF", "", false));
    AddChild(b, picture);
    json name = Widget("Name", {0.5, 0}, {0, 20}, {146, 34});
    AddComponent(name, TextComp("", 22));
    AddChild(b, name);
    return b;
}

// Writes the item templates (the wall and ragdoll are built by the caller, which owns structures and bodies),
// their pictures, the list and the button.
inline void WriteItems(const json& wall, const json& ragdoll) {
    // The same two colours are written into the barrel's picture in ItemPicture, so change them
    // together.
    WriteJson("Materials/Items/BarrelBlue.json", {{"color", "#2F5C9E"}});
    WriteJson("Materials/Items/BarrelBand.json", {{"color", "#1E3A63"}});
    WriteJson("resources/Items/Crate.json", CrateItem());
    WriteJson("resources/Items/Barrel.json", BarrelItem());
    WriteJson("resources/Items/Ramp.json", RampItem());
    WriteJson("resources/Items/Wall.json", Networked(wall, "Items/Wall", false));
    WriteJson("resources/Items/Ragdoll.json", RagdollItem(ragdoll));
    json list = json::array();
    // Goes through the items in order, which keeps the written list's numbering equal to
    // ItemList's.
    for (const ItemSpec& i : ItemList()) {
        WriteImage(std::string("Textures/Items/") + i.picture, ItemPicture(i.picture));
        list.push_back({{"Name", i.name}, {"Image", std::string("Textures/Items/") + i.picture}, {"Template", i.templ}});
    }
    // The menu's SpawnMenu component loads this by the path without its extension.
    WriteJson("Data/SpawnMenuItems.json", {{"Items", list}});
    WriteJson("resources/Ui/SpawnItem.json", SpawnItemButton());
}

}  // namespace mapgen
