// The in-game touch HUD for a landscape phone (1280x720 reference) and the weapon strip entry template.
#pragma once

#include <string>
#include <vector>

#include "Common.h"

namespace mapgen {

// Builds the HUD as one JSON tree. Small factories return an object holding a name and components,
// and Hud() adds ids and further components, then nests the finished objects under the "Hud" root.
// Two kinds of string tie the tree together: ids, which RefTo turns into references, and method
// names, which a button's events call on a component of the referenced object. Child order matters
// too, since later siblings lie on top of earlier ones. The strip entry and its animation
// controller are separate trees; the entry names its controller by path.
struct V2 {
    double x = 0, y = 0;
};
inline json J2(const V2& v) { return json::array({R(v.x), R(v.y)}); }

// Anchored at one point of the parent (0..1 each way), placed by its centre.
inline json Widget(const std::string& name, const V2& anchor, const V2& pos, const V2& size) {
    // The double braces matter: a list of pairs that start with a string becomes a JSON object,
    // while a single pair of braces would give the array ["name", ...].
    json o = {{"name", name}};
    // With both anchors on the same point the parent's size adds nothing, so sizeDelta is the
    // widget's actual size.
    AddComponent(o, {{"type", "RectTransform"}, {"anchorMin", J2(anchor)}, {"anchorMax", J2(anchor)},
                     {"anchoredPosition", J2(pos)}, {"sizeDelta", J2(size)}});
    return o;
}

// Fills the parent, inset by `inset` canvas units on every side.
inline json Stretched(const std::string& name, double inset = 0) {
    json o = {{"name", name}};
    // With the anchors at opposite corners sizeDelta is added to the parent's size, and the inset
    // is lost on both sides, hence the factor -2. HealthFill with inset 3 in a 280 x 24 bar
    // becomes 274 x 18.
    AddComponent(o, {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}},
                     {"sizeDelta", {R(-2 * inset), R(-2 * inset)}}});
    return o;
}

inline json ImageComp(const json& color, const std::string& sprite = "", bool raycast = true) {
    json c = {{"type", "Image"}, {"color", color}};
    if (!sprite.empty()) c["sprite"] = sprite;
    // A picture that is only looked at gives up touches, so a finger on it reaches whatever lies
    // underneath. The key is written only to switch this off.
    if (!raycast) c["raycastTarget"] = false;
    return c;
}

// The values fit a row-by-row count of three columns: the middle row starts at 3, so its centre is
// 4 and its right end 5.
constexpr int kUpperLeft = 0, kMiddleCenter = 4, kMiddleRight = 5;

// Wrapping is off, so the box and font size have to suit the longest text on a single line.
inline json TextComp(const std::string& text, double size, int alignment = kMiddleCenter, const json& color = "#FFFFFF") {
    return {{"type", "Text"}, {"text", text}, {"fontSize", R(size)}, {"alignment", alignment},
            {"color", color}, {"wrap", false}, {"shadow", true}};
}

// `localized` labels are texts of the translation table and follow the chosen language.
inline json Label(const std::string& text, double size, bool localized = false) {
    // Filling the parent and keeping TextComp's centred alignment holds the caption in the middle
    // of a button of any size.
    json l = Stretched("Label");
    AddComponent(l, TextComp(text, size));
    if (localized) AddComponent(l, {{"type", "LocalizedText"}});
    return l;
}

// The method is looked up by its name in the data, so a misspelt or renamed method still compiles
// here. The target is fixed to the UiButtons component on the "Hud" root; buttons that drive
// another component write their call out themselves.
inline json HudCall(const std::string& method) {
    return {{"target", RefTo("Hud")}, {"component", "UiButtons"}, {"method", method}};
}

// A round touch button; `press`/`release` fire as the finger goes down and up, `click` on release over it.
struct ButtonSpec {
    // An empty name leaves that event out of the Button altogether. Callers fill the fields by
    // position: {"ShootDown", "ShootUp", ""} holds a press and a release, {"", "", "Pause"} only a
    // click.
    std::string press, release, click;
};

inline json RoundButton(const std::string& name, const V2& anchor, const V2& pos, double size, const std::string& label,
                        const ButtonSpec& calls, double fontSize = 26, const json& tint = json::array({1, 1, 1, 0.35})) {
    json b = Widget(name, anchor, pos, {size, size});
    // The name doubles as the id that Hud() passes to RefTo, so it has to be unique in the HUD,
    // and renaming a button means changing its reference as well.
    b["id"] = name;
    AddComponent(b, ImageComp(tint, "Textures/Hud/Circle"));
    json button = {{"type", "Button"}};
    if (!calls.press.empty()) button["onPress"] = {HudCall(calls.press)};
    if (!calls.release.empty()) button["onRelease"] = {HudCall(calls.release)};
    if (!calls.click.empty()) button["onClick"] = {HudCall(calls.click)};
    AddComponent(b, button);
    AddChild(b, Label(label, fontSize));
    return b;
}

// Handles ids and events exactly as RoundButton does, so a change to the event keys belongs in
// both. It differs in taking a separate width and height, a plain dark plate without a sprite, a
// fixed font size and a caption that can be translated.
inline json WideButton(const std::string& name, const V2& anchor, const V2& pos, const V2& size, const std::string& label,
                       const ButtonSpec& calls, bool localized = false) {
    json b = Widget(name, anchor, pos, size);
    b["id"] = name;
    AddComponent(b, ImageComp(json::array({0.05, 0.05, 0.05, 0.6})));
    json button = {{"type", "Button"}};
    if (!calls.press.empty()) button["onPress"] = {HudCall(calls.press)};
    if (!calls.release.empty()) button["onRelease"] = {HudCall(calls.release)};
    if (!calls.click.empty()) button["onClick"] = {HudCall(calls.click)};
    AddComponent(b, button);
    AddChild(b, Label(label, 28, localized));
    return b;
}

// Takes the object by value, so the caller's own copy stays active and the result can go straight
// into AddChild. The object remains in the tree with its id; it merely starts switched off.
inline json Inactive(json o) {
    o["active"] = false;
    return o;
}

// y grows upwards, so offsets from a top anchor are negative to move into the screen, as are x
// offsets from a right anchor.
const V2 kBottomLeft{0, 0}, kBottomRight{1, 0}, kTopLeft{0, 1}, kTopRight{1, 1}, kTop{0.5, 1}, kCentre{0.5, 0.5};

// The order of the AddChild calls is the stacking order: full-screen layers that must lie beneath
// the controls come first. An element that UiButtons works with needs an id here and an entry in
// the component list at the end.
inline json Hud() {
    json hud = {{"name", "Hud"}, {"id", "Hud"}, {"layer", "UI"}};
    AddComponent(hud, {{"type", "RectTransform"}});
    // Matching the height keeps thumb-sized buttons the same size on every phone width.
    AddComponent(hud, {{"type", "Canvas"}, {"referenceResolution", {1280, 720}}, {"matchWidthOrHeight", 1}});

    json blood = Stretched("BloodScreen");
    blood["id"] = "BloodScreen";
    // Alpha 0 makes the overlay start invisible. It covers the whole canvas, so without the
    // raycast switch it would catch touches even while nothing is seen.
    AddComponent(blood, ImageComp(json::array({1, 1, 1, 0}), "Textures/Hud/BloodScreen", false));
    AddChild(hud, blood);

    // The look area lies under every button, so a press on a button never turns the view.
    json look = {{"name", "LookField"}};
    // Covers the right 55 percent of the canvas: from x = 576 on the 1280 reference, leaving the
    // left part to the joystick.
    AddComponent(look, {{"type", "RectTransform"}, {"anchorMin", {0.45, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}});
    AddComponent(look, {{"type", "TouchField"}});
    AddChild(hud, look);

    json cross = Widget("Crosshair", kCentre, {0, 0}, {32, 32});
    cross["id"] = "Crosshair";
    // The crosshair stands at x = 640, inside the look area, so it must let touches through or a
    // drag starting on it would land on the picture.
    AddComponent(cross, ImageComp(json::array({1, 1, 1, 0.85}), "Textures/Hud/Crosshair", false));
    AddChild(hud, cross);

    json stick = Widget("Joystick", kBottomLeft, {190, 190}, {260, 260});
    stick["id"] = "Joystick";
    AddComponent(stick, ImageComp(json::array({1, 1, 1, 0.3}), "Textures/Hud/Ring"));
    AddComponent(stick, {{"type", "Joystick"}, {"handleRange", 1}, {"deadZone", 0.05}});
    json knob = Widget("Handle", kCentre, {0, 0}, {110, 110});
    // The knob ignores touches so that they reach the ring, which carries the Joystick component.
    AddComponent(knob, ImageComp(json::array({1, 1, 1, 0.55}), "Textures/Hud/Circle", false));
    AddChild(stick, knob);
    AddChild(hud, stick);

    AddChild(hud, RoundButton("RightShootButton", kBottomRight, {-165, 235}, 170, "FIRE", {"ShootDown", "ShootUp", ""}, 30,
                              json::array({1, 0.35, 0.3, 0.45})));
    // Calls the same two methods as the right button. It spans y = 410 to 530, clear of the
    // joystick ring, which ends at 320.
    AddChild(hud, RoundButton("LeftShootButton", kBottomLeft, {150, 470}, 120, "FIRE", {"ShootDown", "ShootUp", ""}, 24,
                              json::array({1, 0.35, 0.3, 0.45})));
    // Jump and reload act on press, as the finger lands, instead of waiting for it to lift. Jump
    // ends at x = 1005 on the reference canvas, 25 short of the FIRE button.
    AddChild(hud, RoundButton("JumpButton", kBottomRight, {-335, 100}, 120, "JUMP", {"Jump", "", ""}));
    AddChild(hud, RoundButton("ReloadButton", kBottomRight, {-345, 265}, 100, "RELOAD", {"Reload", "", ""}, 20));

    json ammo = Widget("AmmunitionHud", kTopRight, {-130, -55}, {220, 70});
    ammo["id"] = "AmmunitionHud";
    AddComponent(ammo, ImageComp(json::array({0, 0, 0, 0.4}), "", false));
    // Text and panel have separate ids because UiButtons refers to each of them. The inset keeps
    // the right-aligned digits off the panel's edge.
    json ammoText = Stretched("AmmoText", 10);
    ammoText["id"] = "AmmoText";
    AddComponent(ammoText, TextComp("0", 44, kMiddleRight));
    AddChild(ammo, ammoText);
    AddChild(hud, ammo);

    json list = Widget("WeaponsList", kTopRight, {-130, -150}, {250, 90});
    list["id"] = "WeaponsList";
    // The offset of 25 is half the button's width, which sets it flush with the list's left edge;
    // the next button mirrors it. Between them 250 - 2 * 50 = 150 units remain for the 140 wide
    // strip.
    json prev = WideButton("PreviousWeaponButton", {0, 0.5}, {25, 0}, {50, 80}, "<", {"SelectPreviousWeapon", "", ""});
    json next = WideButton("NextWeaponButton", {1, 0.5}, {-25, 0}, {50, 80}, ">", {"SelectNextWeapon", "", ""});
    // Strip entries stack downwards from the top of the container; the held weapon comes first.
    json strip = {{"name", "WeaponStrip"}, {"id", "WeaponStrip"}};
    // The pivot at the top centre makes the strip hang from its upper edge, 5 units below the top
    // of the list, so its height only extends it downwards.
    AddComponent(strip, {{"type", "RectTransform"}, {"anchorMin", {0.5, 1}}, {"anchorMax", {0.5, 1}}, {"pivot", {0.5, 1}},
                         {"anchoredPosition", {0, -5}}, {"sizeDelta", {140, 300}}});
    AddComponent(strip, {{"type", "VerticalLayoutGroup"}, {"spacing", 4}, {"childControlWidth", true}});
    AddChild(list, prev);
    AddChild(list, next);
    AddChild(list, strip);
    AddChild(hud, list);

    // The top left corner belongs to the advertising banner (400 x 64 on this canvas): the pause button, health
    // and the readouts sit below it.
    const double bannerRoom = 72;
    // The centre lies at -45 - 72 = -117, so the button starts 82 units below the top edge, under
    // the 64 units of the banner.
    json pause = WideButton("PauseButton", kTopLeft, {50, -45 - bannerRoom}, {70, 70}, "II", {"", "", "Pause"});
    AddChild(hud, pause);

    json health = Widget("HealthBar", kTopLeft, {250, -42 - bannerRoom}, {280, 24});
    AddComponent(health, ImageComp(json::array({0, 0, 0, 0.5}), "", false));
    json fill = Stretched("HealthFill", 3);
    fill["id"] = "HealthFill";
    // Written out in full because ImageComp has no fill keys. fillAmount 1 starts the bar full.
    AddComponent(fill, {{"type", "Image"}, {"color", "#D23A2E"}, {"raycastTarget", false}, {"imageType", 1}, {"fillMethod", 0},
                        {"fillAmount", 1}});
    AddChild(health, fill);
    AddChild(hud, health);

    // The readouts stand beside the pause button under the health bar, clear of it and of the left shoot button.
    json fps = Widget("FpsCounter", kTopLeft, {210, -70 - bannerRoom}, {200, 30});
    fps["id"] = "FpsCounter";
    AddComponent(fps, TextComp("0 fps", 22, kUpperLeft));
    AddChild(hud, fps);
    // Its 30 units run from 157 to 187 below the top, directly under the fps line. The left shoot
    // button begins at 720 - 530 = 190, so there is no room for another line here.
    json mem = Widget("MemDisplay", kTopLeft, {210, -100 - bannerRoom}, {200, 30});
    mem["id"] = "MemDisplay";
    AddComponent(mem, TextComp("", 22, kUpperLeft));
    AddChild(hud, mem);

    // Starts 95 units below the top, 20 under the row of buttons that ends at 75. The text is
    // empty, so nothing shows until it is filled.
    json siege = Widget("SiegeText", kTop, {0, -125}, {900, 60});
    siege["id"] = "SiegeText";
    AddComponent(siege, TextComp("", 40));
    AddChild(hud, siege);

    AddChild(hud, WideButton("SpawnMenuButton", kTop, {-105, -45}, {190, 60}, "Spawn menu", {"", "", "OpenSpawnMenu"}, true));
    // Chat opens through the chat window's own toggle, which lives with the chat; the HUD only shows the button.
    json chat = Widget("ChatButton", kTop, {85, -45}, {150, 60});
    chat["id"] = "ChatButton";
    AddComponent(chat, ImageComp(json::array({0.05, 0.05, 0.05, 0.6})));
    AddComponent(chat, {{"type", "Button"}});
    AddChild(chat, Label("CHAT", 28));
    AddChild(hud, Inactive(chat));

    json interact = WideButton("InteractButton", kCentre, {0, -120}, {320, 70}, "Enter vehicle", {"OnInteract", "", ""});
    AddChild(hud, Inactive(interact));
    // Spans 170 to 240 below the centre, while the interact button ends at 155, so both can be
    // shown at once without overlapping.
    json resupply = WideButton("ResupplyButton", kCentre, {0, -205}, {320, 70}, "Click to resupply", {"", "", "OnResupplyButtonClicked"}, true);
    AddChild(hud, Inactive(resupply));

    json backdrop = Stretched("SpawnMenuBackground");
    backdrop["id"] = "SpawnMenuBackground";
    // Keeps the default raycast, so while it is shown it catches touches meant for the controls
    // added before it. The menu root is added after it and therefore stays usable.
    AddComponent(backdrop, ImageComp(json::array({0, 0, 0, 0.55})));
    AddChild(hud, Inactive(backdrop));
    // The spawn menu opens and closes its first child, the panel, together with the backdrop.
    json menuRoot = WithId(Stretched("SpawnMenuRoot"), "SpawnMenuRoot");
    // Networked for its undo call; the items' list numbers them for the host and every client alike.
    AddComponent(menuRoot, {{"type", "NetworkObject"}});
    // itemsData names the list that WriteItems stores as Data/SpawnMenuItems.json. The grid and
    // the cleanup button are referenced by ids given further down, so those names have to stay in
    // step.
    AddComponent(menuRoot, {{"type", "SpawnMenu"},
                            {"itemsData", "Data/SpawnMenuItems"},
                            {"backGround", RefTo("SpawnMenuBackground")},
                            {"GridViewParent", RefTo("SpawnMenuItems")},
                            {"CleanupButton", RefTo("CleanupButton")}});
    json menu = Widget("SpawnMenu", kCentre, {0, 0}, {900, 540});
    menu["id"] = "SpawnMenu";
    AddComponent(menu, ImageComp(json::array({0.08, 0.09, 0.1, 0.92})));
    json title = Widget("Title", kTop, {0, -40}, {600, 50});
    AddComponent(title, TextComp("Spawn menu", 36));
    AddComponent(title, {{"type", "LocalizedText"}});
    AddChild(menu, title);
    json close = Widget("CloseButton", kTopRight, {-40, -40}, {60, 60});
    AddComponent(close, ImageComp(json::array({0.6, 0.15, 0.12, 0.9})));
    // The call goes to the root because the SpawnMenu component sits there, not on the panel;
    // HudCall would address UiButtons instead.
    AddComponent(close, {{"type", "Button"},
                         {"onClick", {{{"target", RefTo("SpawnMenuRoot")}, {"component", "SpawnMenu"}, {"method", "CloseSpawnMenu"}}}}});
    AddChild(close, Label("X", 30));
    AddChild(menu, close);
    json items = {{"name", "Items"}, {"id", "SpawnMenuItems"}};
    // In the 900 x 540 panel this leaves 860 x 350, moved up by 10: 105 units free below for the
    // undo and cleanup buttons, which reach 82, and 85 above for the title, which reaches 65.
    AddComponent(items, {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {-40, -190}},
                         {"anchoredPosition", {0, 10}}});
    // Five cells fit across, 5 * 150 + 4 * 12 = 798 of 860, and two rows take 312 of 350. That is
    // room for ten items; more would need smaller cells or a larger panel.
    AddComponent(items, {{"type", "GridLayoutGroup"}, {"cellSize", {150, 150}}, {"spacing", {12, 12}}});
    AddChild(menu, items);
    auto menuButton = [](const std::string& name, double x, const std::string& label, const std::string& method) {
        json b = Widget(name, {0.5, 0}, {x, 50}, {220, 64});
        b["id"] = name;
        AddComponent(b, ImageComp(json::array({0.2, 0.22, 0.25, 0.95})));
        AddComponent(b, {{"type", "Button"},
                         {"onClick", {{{"target", RefTo("SpawnMenuRoot")}, {"component", "SpawnMenu"}, {"method", method}}}}});
        AddChild(b, Label(label, 28, true));
        return b;
    };
    AddChild(menu, menuButton("UndoButton", -120, "Undo", "Undo"));
    AddChild(menu, menuButton("CleanupButton", 120, "Cleanup", "Cleanup"));
    // Only the panel starts inactive. The root stays active, since it holds the component that
    // opens the panel.
    AddChild(menuRoot, Inactive(menu));
    AddChild(hud, menuRoot);

    // A full-size container without an image, so one switch shows or hides all the driving
    // controls. Its pedals overlap the jump, reload and right shoot buttons; added later, they lie
    // on top if both sets are active.
    json car = Stretched("CarUi");
    car["id"] = "CarUi";
    // The stick on the left steers; the pedals sit together under the right thumb.
    AddChild(car, RoundButton("BrakeButton", kBottomRight, {-510, 105}, 140, "BRAKE", {"CarBrakeDown", "CarBrakeUp", ""}));
    AddChild(car, RoundButton("ReverseButton", kBottomRight, {-345, 130}, 130, "REV", {"CarDecelerateDown", "CarDecelerateUp", ""}));
    AddChild(car, RoundButton("AccelerateButton", kBottomRight, {-165, 215}, 170, "GAS",
                              {"CarAccelerateDown", "CarAccelerateUp", ""}, 30, json::array({0.4, 1, 0.45, 0.45})));
    AddChild(car, WideButton("ExitVehicleButton", kTopRight, {-100, -150}, {160, 70}, "EXIT", {"", "", "ExitVehicleButton"}));
    AddChild(hud, Inactive(car));

    // The keys are the component's field names, so their mixed spelling has to be kept. weaponsUi
    // is the inner strip while WeaponsList is the whole block with its arrows, and spawnMenu is
    // the panel, not its root.
    AddComponent(hud, {{"type", "UiButtons"},
                       {"LeftShootButton", RefTo("LeftShootButton")},
                       {"RightShootButton", RefTo("RightShootButton")},
                       {"Joystick", RefTo("Joystick")},
                       {"ResupplyButton", RefTo("ResupplyButton")},
                       {"weaponsUi", RefTo("WeaponStrip")},
                       {"crosshair", RefTo("Crosshair")},
                       {"AmmunitionHud", RefTo("AmmunitionHud")},
                       {"JumpButton", RefTo("JumpButton")},
                       {"WeaponsList", RefTo("WeaponsList")},
                       {"CarUi", RefTo("CarUi")},
                       {"InteractButton", RefTo("InteractButton")},
                       {"ammotext", RefTo("AmmoText")},
                       {"fpsCounter", RefTo("FpsCounter")},
                       {"memDisplay", RefTo("MemDisplay")},
                       {"SpawnMenuButton", RefTo("SpawnMenuButton")},
                       {"SpawnMenuBackground", RefTo("SpawnMenuBackground")},
                       {"spawnMenu", RefTo("SpawnMenu")},
                       {"ChatButton", RefTo("ChatButton")},
                       {"BloodScreen", RefTo("BloodScreen")},
                       {"HealthFill", RefTo("HealthFill")},
                       {"SiegeText", RefTo("SiegeText")},
                       {"m_refreshTime", 0.5}});
    return hud;
}

// One entry of the weapon strip: backdrop with its animator, the icon as first child, the slot number below. Low
// enough that the whole strip of seven, shown while switching, ends above the FIRE button.
inline json WeaponHudImg() {
    json e = {{"name", "WeaponHudImg"}, {"layer", "UI"}};
    // Seven entries with the strip's spacing of 4 take 7 * 36 + 6 * 4 = 276 units. The strip
    // starts at y = 610, so the last one ends at 334, above the FIRE button's top at 320.
    AddComponent(e, {{"type", "RectTransform"}, {"sizeDelta", {140, 36}}});
    AddComponent(e, ImageComp(json::array({0, 0, 0, 0.45}), "", false));
    // Must match the path under animators/ where MapGen.cpp writes the controller.
    AddComponent(e, {{"type", "Animator"}, {"controller", "Ui/WeaponHudImg"}});
    json icon = Stretched("Icon", 6);
    AddComponent(icon, ImageComp("#FFFFFF", "", false));
    AddChild(e, icon);
    json number = Widget("Number", {0, 0}, {14, 18}, {24, 24});
    AddComponent(number, TextComp("1", 18));
    AddChild(e, number);
    return e;
}

// A trigger of the same name starts Appear or Disappear from any state. Appear returns to Shown
// once it has played through (exitTime 1); Disappear has no way out of its own, so an entry stays
// there until a trigger fires again.
inline json WeaponHudImgController() {
    return {{"parameters", {{{"name", "Appear"}, {"type", "trigger"}}, {{"name", "Disappear"}, {"type", "trigger"}}}},
            {"defaultState", "Shown"},
            {"states",
             {{{"name", "Shown"}, {"length", 1}, {"loop", true}},
              {{"name", "Appear"}, {"length", 0.2}},
              {{"name", "Disappear"}, {"length", 0.2}}}},
            {"transitions",
             {{{"from", "Any State"}, {"to", "Appear"}, {"conditions", {{{"parameter", "Appear"}}}}},
              {{"from", "Any State"}, {"to", "Disappear"}, {"conditions", {{{"parameter", "Disappear"}}}}},
              {{"from", "Appear"}, {"to", "Shown"}, {"exitTime", 1}}}}};
}

}  // namespace mapgen
