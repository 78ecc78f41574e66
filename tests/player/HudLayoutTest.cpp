// The map's interface on a desktop window and on a wide phone screen: what opens or appears over the HUD (the chat
// box, the full weapon strip while switching) covers none of the controls a thumb must reach.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "multiplayer/Chat.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/RectTransform.h"
#include "player/PlayerInventory.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

namespace {

struct Screen {
    const char* name;
    int width, height;
};
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

struct Control {
    std::string name;
    Rect rect;
};

// Walks from the object itself up to the root, so an object that bears the name counts as being
// under it. The object must not be null.
bool Under(const SceneObject* o, const std::string& name) {
    for (const Transform* t = o->transform(); t; t = t->parent())
        if (t->gameObject()->name == name) return true;
    return false;
}

// Every button and stick of the HUD, shown or not, but the spawn menu's (a panel over everything while it is open)
// and, unless asked for, the car's (shown instead of the weapon controls).
std::vector<Control> Controls(bool withCar) {
    std::vector<Control> out;
    SceneObject* hud = Engine::current()->Find("Hud");
    // Without a HUD the list is empty, and a loop over it would pass without checking anything.
    // The chat test guards against that with a minimum count.
    if (!hud) return out;
    for (SceneObject* o : Engine::current()->AllObjects(true)) {
        if (!Under(o, "Hud") || Under(o, "SpawnMenuRoot") || (!withCar && Under(o, "CarUi"))) continue;
        if (!o->GetComponent<Button>() && !o->GetComponent<Joystick>()) continue;
        if (auto* rt = o->GetComponent<RectTransform>()) out.push_back({o->name, rt->screenRect()});
    }
    return out;
}

// Cuts the corners to whole pixels, for failure messages only; the overlap checks use the exact
// rectangles.
std::string Describe(const Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.xMin())) + "," + std::to_string(static_cast<int>(r.yMin())) + ")-(" +
           std::to_string(static_cast<int>(r.xMax())) + "," + std::to_string(static_cast<int>(r.yMax())) + ")";
}

class HudLayoutTest : public EngineTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        // The flag is static, so a value left by an earlier test would otherwise still be in force
        // when the map loads.
        DestructionManager::DestructionThreadBusy = false;
        // The build list has to be loaded before a scene can be looked up by name. A failed
        // assertion in SetUp keeps the test body from running on a scene that is not there.
        ASSERT_TRUE(engine().Scenes().LoadBuildList());
        int index = engine().Scenes().IndexFromName("ProvingGround");
        ASSERT_GE(index, 0);
        ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
        // The size is set once the scene exists, and the three frames after it let the layout
        // adapt before a rectangle is read.
        engine().GetService<RenderService>()->SetNullScreenSize(GetParam().width, GetParam().height);
        env.Frames(3);
    }
};

TEST_P(HudLayoutTest, TheOpenChatBoxCoversNoControl) {
    // Passing true also finds a chat box that is closed, so its rectangle can be measured without
    // opening it.
    std::vector<Chat*> chats = engine().FindObjectsOfType<Chat>(true);
    ASSERT_EQ(chats.size(), 1u);
    const Rect box = chats[0]->GetComponent<RectTransform>()->screenRect();
    const std::vector<Control> controls = Controls(true);
    // Makes sure that the loop below has something to compare; a renamed HUD root would otherwise
    // let the test pass.
    ASSERT_GT(controls.size(), 10u);
    for (const Control& c : controls)
        EXPECT_FALSE(box.Overlaps(c.rect)) << "the chat box " << Describe(box) << " covers " << c.name << " " << Describe(c.rect);
    // The other half of the rule: the box must not avoid the controls by sliding off the screen.
    EXPECT_TRUE(box.xMin() >= 0 && box.yMin() >= 0 && box.xMax() <= GetParam().width && box.yMax() <= GetParam().height)
        << "the chat box " << Describe(box) << " leaves the screen";
}

TEST_P(HudLayoutTest, TheWholeWeaponStripCoversNoControl) {
    ASSERT_NE(PlayerInventory::instance.get(), nullptr);
    SceneObject* strip = Engine::current()->Find("WeaponStrip");
    ASSERT_NE(strip, nullptr);
    // Entries other than the held weapon's fade away after a while, so the strip is measured right
    // after the few frames of SetUp, while it is still whole.
    ASSERT_GE(strip->transform()->childCount(), 7) << "the loadout of a demolition game";
    const std::vector<Control> controls = Controls(false);
    for (int i = 0; i < strip->transform()->childCount(); ++i) {
        SceneObject* entry = strip->transform()->GetChild(i)->gameObject();
        const Rect r = entry->GetComponent<RectTransform>()->screenRect();
        for (const Control& c : controls)
            EXPECT_FALSE(r.Overlaps(c.rect)) << "entry " << i << " (" << entry->name << ") " << Describe(r) << " covers "
                                             << c.name << " " << Describe(c.rect);
    }
}

// The two screens differ in shape as well as size: 1280 by 720 is about 1.78 wide for each unit of
// height, 2340 by 1080 about 2.17.
INSTANTIATE_TEST_SUITE_P(Screens, HudLayoutTest,
                         ::testing::Values(Screen{"Desktop1280x720", 1280, 720}, Screen{"Phone2340x1080", 2340, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
