#include "frontend/UiSettingInstance.h"

#include "frontend/FrontendTestSupport.h"
#include "frontend/PlayerNameField.h"
#include "frontend/PreferenceKeys.h"
#include "platform/ui/InputField.h"

namespace {

class UiSettingInstanceTest : public FrontendTest {
protected:
    SettingsManager* settings = nullptr;

    // The settings screen as the menus place it, in a scene of the given build index.
    void LoadScreen(int buildIndex) {
        const nlohmann::json doc = {{"objects", {{{"name", "SettingsScreen"}, {"template", "Ui/SettingsScreen"}}}}};
        ASSERT_TRUE(engine().Scenes().LoadSceneFromJson(doc, "Screen", buildIndex));
        settings = SettingsManager::instance.get();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->SettingsParent);
    }
    std::vector<SceneObject*> RowObjects() {
        std::vector<SceneObject*> rows;
        Transform* parent = settings->SettingsParent.get();
        for (int i = 0; i < parent->childCount(); ++i) rows.push_back(parent->GetChild(i)->gameObject());
        return rows;
    }
    UiSettingInstance* Row(const std::string& key) {
        for (SceneObject* o : RowObjects())
            if (auto* r = o->GetComponent<UiSettingInstance>(); r && r->saveId == key) return r;
        ADD_FAILURE() << "no row " << key;
        return nullptr;
    }
    static std::string Shown(const Ref<Text>& t) { return t ? t->text : "<none>"; }
};

TEST_F(UiSettingInstanceTest, RowsFollowTheTableWithTheNameRowOnlyInTheMenu) {
    struct Case {
        int buildIndex;
        bool development;
        bool nameRow;
    };
    for (const Case& c : {Case{0, false, true}, Case{1, false, false}, Case{0, true, true}}) {
        engine().SetDevelopment(c.development);
        LoadScreen(c.buildIndex);
        std::vector<SceneObject*> rows = RowObjects();
        const auto table = SettingsManager::Rows();
        ASSERT_EQ(rows.size(), table.size() + (c.nameRow ? 1 : 0)) << c.buildIndex << c.development;
        EXPECT_EQ(rows.front()->GetComponent<PlayerNameField>() != nullptr, c.nameRow);
        const size_t first = c.nameRow ? 1 : 0;
        for (size_t i = 0; i < table.size(); ++i) {
            const SettingRow& expected = *table[i];
            auto* setting = rows[first + i]->GetComponent<UiSettingInstance>();
            if (expected.kind == SettingKind::Label) {
                EXPECT_EQ(setting, nullptr) << i;
                EXPECT_EQ(rows[first + i]->GetComponent<Text>()->text, expected.label) << i;
                continue;
            }
            ASSERT_NE(setting, nullptr) << i;
            EXPECT_EQ(setting->saveId, expected.key);
            EXPECT_EQ(Shown(setting->OptionName), expected.label);
            EXPECT_EQ(setting->Checkbox->activeSelf(), expected.kind == SettingKind::CheckBox) << expected.key;
            EXPECT_EQ(setting->OptionList->activeSelf(), expected.kind == SettingKind::List) << expected.key;
            EXPECT_EQ(setting->selectedOption, expected.defaultOption) << expected.key;
            if (expected.kind == SettingKind::List)
                EXPECT_EQ(Shown(setting->SelectedOptionLabel), expected.options[expected.defaultOption]) << expected.key;
            else
                EXPECT_EQ(setting->Tick->activeSelf(), expected.defaultOption != 0) << expected.key;
        }
    }
}

TEST_F(UiSettingInstanceTest, ControlsWriteAndStopAtTheEnds) {
    prefs.SetInt(PreferenceKeys::Sensitivity, 8);
    LoadScreen(1);
    UiSettingInstance* sens = Row("sens");
    ASSERT_TRUE(sens);
    EXPECT_EQ(Shown(sens->SelectedOptionLabel), "200%");
    sens->SelectNextOption();
    EXPECT_EQ(sens->selectedOption, 8);
    EXPECT_EQ(prefs.GetInt("sens"), 8);
    ASSERT_TRUE(Click(sens->OptionList->transform()->Find("Previous")->gameObject()));
    EXPECT_EQ(Shown(sens->SelectedOptionLabel), "150%");
    EXPECT_EQ(prefs.GetInt("sens"), 7);
    EXPECT_FLOAT_EQ(SettingsManager::SensetivityMultip, 1.5f);

    UiSettingInstance* shadows = Row("ShadowQ");
    shadows->SelectPreviousOption();
    EXPECT_FALSE(prefs.HasKey("ShadowQ"));

    UiSettingInstance* gore = Row("gore");
    ASSERT_TRUE(Click(gore->Checkbox.get()));
    EXPECT_FALSE(gore->Tick->activeSelf());
    EXPECT_EQ(prefs.GetInt("gore"), 0);
    EXPECT_FALSE(SettingsManager::Gore);
    EXPECT_FALSE(log().Contains("no operation"));
}

TEST_F(UiSettingInstanceTest, ChangingLanguageRebuildsTheRowsOnce) {
    LoadScreen(0);
    const int builds = settings->rowBuilds();
    Ref<UiSettingInstance> language = Row("language");
    Ref<UiSettingInstance> despawn = Row("bodyDespawn");
    language->SelectNextOption();
    EXPECT_EQ(settings->rowBuilds(), builds + 1);
    EXPECT_FALSE(language);  // the pressed row went with the others
    EXPECT_FALSE(despawn);
    EXPECT_EQ(Shown(Row("language")->SelectedOptionLabel), "Русский");
    EXPECT_EQ(Shown(Row("bodyDespawn")->SelectedOptionLabel), "1 минута");
    EXPECT_EQ(RowObjects().size(), SettingsManager::Rows().size() + 1);

    // At the last option nothing changes, so nothing is rebuilt.
    Row("language")->SelectNextOption();
    EXPECT_EQ(settings->rowBuilds(), builds + 1);
}

TEST_F(UiSettingInstanceTest, StoredIndexOutsideTheOptionsShowsTheNearestOne) {
    prefs.SetInt(PreferenceKeys::TextureQuality, 99);
    prefs.SetInt(PreferenceKeys::BodyDespawn, 4);  // stored on purpose, not offered
    LoadScreen(1);
    EXPECT_EQ(Shown(Row("TextureQ")->SelectedOptionLabel), "超高");
    EXPECT_EQ(Shown(Row("bodyDespawn")->SelectedOptionLabel), "15 秒");
    EXPECT_FLOAT_EQ(SettingsManager::BodyDespawnTime, -1);
    EXPECT_EQ(log().Count("Stored setting 'TextureQ'"), 1u);
}

TEST_F(UiSettingInstanceTest, NameFieldStoresOnlyNamesOfThreeToTwentyCharacters) {
    prefs.SetString(PreferenceKeys::PlayerName, "Builder");
    LoadScreen(0);
    settings->OpenSettings();  // the rows wake with the panel
    auto* row = RowObjects().front()->GetComponent<PlayerNameField>();
    ASSERT_TRUE(row && row->field && row->ErrorMsg);
    EXPECT_EQ(row->field->text, "Builder");
    EXPECT_EQ(row->ErrorMsg->text, "");

    struct Case {
        std::string typed;
        std::string error;
        std::string stored;
    };
    const Case cases[] = {
        {"ab", "The name is too short!", "Builder"},
        {std::string(21, 'x'), "The name is too long!", "Builder"},
        {"Ivan", "", "Ivan"},
        {std::string(20, 'y'), "", std::string(20, 'y')},
    };
    for (const Case& c : cases) {
        row->field->SetText(c.typed);
        EXPECT_EQ(row->ErrorMsg->text, c.error) << c.typed;
        EXPECT_EQ(prefs.GetString(PreferenceKeys::PlayerName), c.stored) << c.typed;
        EXPECT_EQ(MainMenu::PlayerName, c.stored == "Builder" ? "" : c.stored) << c.typed;
    }
}

}  // namespace
