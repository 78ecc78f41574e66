// The texts of the menus and the map's interface: every translated button label fits its button on one line in
// English and in Russian (Russian words are longer: "ОТПРАВИТЬ" broke in two on the lobby's chat button), and
// every text the table translates is shown translated.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "frontend/FrontendTestSupport.h"
#include "frontend/LanguageManager.h"
#include "frontend/LocalizedText.h"
#include "frontend/PreferenceKeys.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/imgui/UiPainter.h"
#include "structures/DestructionManager.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";  // the interface's font

struct LabelCase {
    const char* scene;
    int language;
};
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.scene << (c.language ? "_Russian" : "_English"); }

std::string PathOf(const SceneObject* o) {
    std::string path = o->name;
    for (const Transform* t = o->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name + "/" + path;
    return path;
}

std::string WithoutZeroWidthSpaces(std::string s) {
    for (size_t at; (at = s.find("\u200B")) != std::string::npos;) s.erase(at, 3);
    return s;
}

class InterfaceTextTest : public FrontendTest, public ::testing::WithParamInterface<LabelCase> {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        DestructionManager::DestructionThreadBusy = false;
    }
};

TEST_P(InterfaceTextTest, EveryTranslatedButtonLabelFitsOnOneLine) {
    std::string error;
    std::unique_ptr<UiPainter> painter = UiPainter::Create(kFont, error);
    ASSERT_TRUE(painter) << error;
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    const int index = engine().Scenes().IndexFromName(GetParam().scene);
    ASSERT_GE(index, 0);
    prefs.SetInt(PreferenceKeys::Language, GetParam().language);  // as the settings screen stores it
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
    env.Frames(3);
    ASSERT_EQ(LanguageManager::Language, GetParam().language);
    int labels = 0;
    for (SceneObject* o : engine().AllObjects(true)) {
        Text* text = o->GetComponent<Text>();
        LocalizedText* localized = o->GetComponent<LocalizedText>();
        if (!text || !localized || text->text.empty()) continue;
        const Transform* parent = o->transform()->parent();
        if (!o->GetComponent<Button>() && !(parent && parent->gameObject()->GetComponent<Button>())) continue;
        auto* rt = o->GetComponent<RectTransform>();
        if (!rt) continue;
        ++labels;
        // A panel not shown yet translates its texts when it first wakes: measure what it will show.
        const std::string shown =
            LanguageManager::GetLocalizedString(localized->original.empty() ? text->text : localized->original);
        const float needs = painter->TextWidth(WithoutZeroWidthSpaces(shown), text->fontSize);
        EXPECT_LE(needs, rt->rect().width + 1) << PathOf(o) << ": \"" << shown << "\" at " << text->fontSize
                                               << " needs " << needs << " of " << rt->rect().width;
    }
    EXPECT_GT(labels, 5) << "the scene's buttons were found";
}

// A text of the scene that the table translates is shown translated: it carries a LocalizedText (code that sets
// texts at run time translates them itself).
using InterfaceTranslationTest = InterfaceTextTest;

TEST_P(InterfaceTranslationTest, EveryTextTheTableTranslatesIsShownTranslated) {
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    const int index = engine().Scenes().IndexFromName(GetParam().scene);
    ASSERT_GE(index, 0);
    prefs.SetInt(PreferenceKeys::Language, 1);
    LanguageManager::Language = 1;  // chosen in the menus before any map loads
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
    env.Frames(3);
    for (SceneObject* o : engine().AllObjects(true)) {
        Text* text = o->GetComponent<Text>();
        if (!text || text->text.empty() || o->GetComponent<LocalizedText>()) continue;
        // Set, translated, each time the HUD shows it (UiButtons::EnableInteractButton).
        if (PathOf(o) == "FirstPersonRig/Hud/InteractButton/Label") continue;
        const std::string translated = LanguageManager::GetLocalizedString(text->text);
        EXPECT_EQ(text->text == translated ? "" : text->text, "") << PathOf(o) << " shows \"" << text->text
                                                                  << "\" untranslated (\"" << translated << "\")";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, InterfaceTextTest,
                         ::testing::Values(LabelCase{"MainMenu", 0}, LabelCase{"MainMenu", 1},
                                           LabelCase{"ProvingGround", 0}, LabelCase{"ProvingGround", 1}),
                         [](const auto& info) {
                             return std::string(info.param.scene) + (info.param.language ? "_Russian" : "_English");
                         });

INSTANTIATE_TEST_SUITE_P(Scenes, InterfaceTranslationTest,
                         ::testing::Values(LabelCase{"MainMenu", 1}, LabelCase{"ProvingGround", 1}),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
