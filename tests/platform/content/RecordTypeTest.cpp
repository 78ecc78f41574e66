/*
 * Tests that lists of plain records inside a component can be filled from scene JSON, refused when
 * malformed, and copied along with their object. A small record and a component holding it in two
 * kinds of list are registered at static initialisation, so the loader can find them by name once
 * the tests run. A helper wraps a component's JSON in a one-object scene whose two children serve
 * as reference targets.
 */
#include <gtest/gtest.h>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/RecordType.h"
#include "support/EngineFixture.h"

namespace {

using nlohmann::json;

struct Gun : ContentRecord {
    std::string name;
    int ammo = 7;
    Ref<SceneObject> model;
};

// Holds records both through shared pointers and by value, so loading is exercised for both
// storage forms.
struct Holder final : public Component {
    std::vector<std::shared_ptr<Gun>> shared;
    std::vector<Gun> inline_;
};

const auto gunReg = RecordType<Gun>("Gun").Field("name", &Gun::name).Field("ammo", &Gun::ammo).Field("model", &Gun::model);
const auto holderReg = ComponentType<Holder>("TestRecordHolder").Field("shared", &Holder::shared).Field("inline", &Holder::inline_);

class RecordTypeTest : public EngineTest {};

// The children carry the ids "pm" and "rm", which the tests use in "ref" values; their names
// differ from the ids, so a match proves lookup by id.
json Scene(const json& component) {
    return {{"objects",
             {{{"name", "Rig"},
               {"components", {component}},
               {"children", {{{"name", "PistolModel", }, {"id", "pm"}}, {{"name", "RifleModel"}, {"id", "rm"}}}}}}}};
}

TEST_F(RecordTypeTest, ListsOfRecordsLoadWithDefaultsAndReferences) {
    json c = {{"type", "TestRecordHolder"},
              {"shared", {{{"name", "Pistol"}, {"model", {{"ref", "pm"}}}}, {{"name", "Rifle"}, {"ammo", 30}}}},
              {"inline", {{{"name", "Knife"}, {"model", {{"ref", "rm"}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(Scene(c)));
    auto* h = engine().Find("Rig")->GetComponent<Holder>();
    ASSERT_EQ(h->shared.size(), 2u);
    EXPECT_EQ(h->shared[0]->name, "Pistol");
    EXPECT_EQ(h->shared[0]->ammo, 7) << "fields the content leaves out keep their defaults";
    EXPECT_EQ(h->shared[0]->model.get(), engine().Find("PistolModel"));
    EXPECT_EQ(h->shared[1]->ammo, 30);
    // Rifle has no "model" key, so its reference stays empty and the load still succeeds.
    EXPECT_FALSE(h->shared[1]->model);
    ASSERT_EQ(h->inline_.size(), 1u);
    EXPECT_EQ(h->inline_[0].model.get(), engine().Find("RifleModel"));
}

TEST_F(RecordTypeTest, BadRecordsRefuseTheSceneNamingTheField) {
    // The expected text is a substring of the log. Two cases look for the indexed path, such as
    // shared[0].nmae, and two for the type message.
    struct Case {
        const char* what;
        json shared;
        const char* expected;
    } cases[] = {
        {"not an object", json::array({5}), "expected an object of Gun fields"},
        {"unknown field", json::array({{{"nmae", "x"}}}), "shared[0].nmae"},
        {"wrong kind", json::array({{{"ammo", "many"}}}), "expected an integer"},
        {"dangling reference", json::array({{{"model", {{"ref", "nowhere"}}}}}), "shared[0].model"},
    };
    for (const Case& k : cases) {
        HeadlessEngine local;
        LogCapture capture;
        EXPECT_FALSE(local.LoadSceneJson(Scene({{"type", "TestRecordHolder"}, {"shared", k.shared}}))) << k.what;
        EXPECT_TRUE(capture.Contains(k.expected)) << k.what;
    }
}

TEST_F(RecordTypeTest, InstancesGetTheirOwnRecordsPointingIntoTheirOwnHierarchy) {
    json c = {{"type", "TestRecordHolder"}, {"shared", {{{"name", "Pistol"}, {"model", {{"ref", "pm"}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(Scene(c)));
    SceneObject* original = engine().Find("Rig");
    SceneObject* copy = Instantiate(*original);
    auto* a = original->GetComponent<Holder>();
    auto* b = copy->GetComponent<Holder>();
    ASSERT_EQ(b->shared.size(), 1u);
    // A memberwise copy would duplicate the shared_ptr and leave both holders on one Gun, so the
    // pointers must differ.
    EXPECT_NE(a->shared[0].get(), b->shared[0].get());
    // Both hierarchies contain a PistolModel, so the parent is what tells the copy's child from
    // the original's.
    EXPECT_EQ(b->shared[0]->model->transform()->parent(), copy->transform());
    b->shared[0]->ammo = 99;
    EXPECT_EQ(a->shared[0]->ammo, 7) << "changing one instance's data leaves the original alone";
}

}  // namespace
