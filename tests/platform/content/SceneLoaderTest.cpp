/*
 * Tests loading of scene and template JSON: what a valid document builds, how a faulty one is
 * refused, and which content paths are accepted. Scene documents are mostly passed in memory,
 * while the malformed-file and template tests write real files under a temporary directory and
 * point the content root at it. That root is shared static state, so those tests save it first and
 * put it back before deleting the directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/content/ContentPaths.h"
#include "platform/content/Resources.h"
#include "platform/scene/Layers.h"
#include "support/EngineFixture.h"
#include "support/Recorder.h"

namespace {

using nlohmann::json;

class SceneLoaderTest : public EngineTest {};

TEST_F(SceneLoaderTest, BuildsObjectsWithFieldsTransformsAndReferences) {
    // The two references take different routes: "eye" is an id, while "Root/Arm" is a path of
    // object names.
    json doc = {{"clearColor", "#102030"},
                {"objects",
                 {{{"name", "Root"},
                   {"tag", "Player"},
                   {"layer", "Player"},
                   {"position", {1, 2, 3}},
                   {"rotation", {0, 90, 0}},
                   {"components",
                    {{{"type", "TestRecorder"}, {"count", 5}, {"speed", 2.5}, {"target", {{"ref", "eye"}}},
                      {"peer", {{"ref", "Root/Arm"}}}}}},
                   {"children",
                    {{{"name", "Arm"}, {"position", {0, 0, 1}}, {"components", {{{"type", "TestRecorder"}, {"label", "arm"}}}}},
                     {{"name", "Eye"}, {"id", "eye"}, {"active", false}}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(doc));
    SceneObject* root = engine().FindWithTag("Player");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->layer, Layers::NameToLayer("Player"));
    auto* r = root->GetComponent<Recorder>();
    EXPECT_EQ(r->count, 5);
    EXPECT_FLOAT_EQ(r->speed, 2.5f);
    Transform* arm = root->transform()->Find("Arm");
    ASSERT_NE(arm, nullptr);
    // The path names an object, but the field receives the Recorder component on that object.
    EXPECT_EQ(r->peer.get(), arm->gameObject()->GetComponent<Recorder>());
    // Eye is inactive, and a reference to it must resolve all the same.
    ASSERT_TRUE(r->target);
    EXPECT_EQ(r->target->name, "Eye");
    EXPECT_FALSE(r->target->activeSelf());
    // Child at local z=1 under a parent turned 90 degrees about y sits at +x of the parent.
    Vector3 p = arm->position();
    // The parent stands at (1, 2, 3) and the turned offset is (1, 0, 0), which gives (2, 2, 3).
    // The tolerance absorbs rounding in the rotation.
    EXPECT_NEAR(p.x, 2, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
    // Green is the middle pair of "#102030", so 0x20, or 32 of 255.
    EXPECT_FLOAT_EQ(engine().Scenes().GetActiveScene().clearColor.g, 0x20 / 255.0f);
}

// One faulty document and the names its error must carry. An empty object or field string switches
// that check off, as for a document whose object list is not a list at all.
struct BadContent {
    const char* what;
    json doc;
    const char* object;  // expected in the message
    const char* field;
};

TEST_F(SceneLoaderTest, ContentErrorsNameFileObjectAndFieldAndRefuseTheScene) {
    // Apart from the first, the cases name a specific object and field where they can. 1e12 is
    // numeric but lies far beyond a 32-bit integer, so it must be reported instead of wrapped. For
    // the duplicate id the blame falls on B, the second object to claim it.
    const std::vector<BadContent> cases = {
        {"not an object list", json{{"objects", 3}}, "", ""},
        {"unknown component", json{{"objects", {{{"name", "Crate"}, {"components", {{{"type", "Nope"}}}}}}}}, "Crate", ""},
        {"unknown field", json{{"objects", {{{"name", "Crate"}, {"components", {{{"type", "TestRecorder"}, {"cuont", 1}}}}}}}},
         "Crate", "TestRecorder.cuont"},
        {"wrong type", json{{"objects", {{{"name", "Crate"}, {"components", {{{"type", "TestRecorder"}, {"count", "many"}}}}}}}},
         "Crate", "TestRecorder.count"},
        {"integer overflow", json{{"objects", {{{"name", "Crate"}, {"components", {{{"type", "TestRecorder"}, {"count", 1e12}}}}}}}},
         "Crate", "TestRecorder.count"},
        {"dangling reference",
         json{{"objects", {{{"name", "Crate"}, {"components", {{{"type", "TestRecorder"}, {"target", {{"ref", "ghost"}}}}}}}}}},
         "Crate", "TestRecorder.target"},
        {"bad vector", json{{"objects", {{{"name", "Crate"}, {"position", {1, 2}}}}}}, "Crate", "position"},
        {"unknown layer", json{{"objects", {{{"name", "Crate"}, {"layer", "Lava"}}}}}, "Crate", "layer"},
        {"unknown key", json{{"objects", {{{"name", "Crate"}, {"colour", "red"}}}}}, "Crate", "colour"},
        {"duplicate id", json{{"objects", {{{"name", "A"}, {"id", "x"}}, {{"name", "B"}, {"id", "x"}}}}}, "B", "id"},
        {"missing template", json{{"objects", {{{"name", "Crate"}, {"template", "Does/Not/Exist"}}}}}, "Crate", "template"},
        {"unsafe template path", json{{"objects", {{{"name", "Crate"}, {"template", "../../etc/passwd"}}}}}, "Crate", "template"},
    };
    for (const auto& c : cases) {
        HeadlessEngine local;
        // CreateObject takes no engine argument, yet the object is looked up in local below, so
        // this must come after local is constructed and has become the current engine. It stands
        // for a scene already running when the bad one arrives.
        CreateObject("Before");
        LogCapture capture;
        EXPECT_FALSE(local.LoadSceneJson(c.doc, "bad.json")) << c.what;
        EXPECT_NE(local.engine().Find("Before"), nullptr) << c.what << ": the current scene stays";
        EXPECT_EQ(local.engine().Find("Crate"), nullptr) << c.what << ": nothing of the refused scene remains";
        // A single log line has to pass every filter below; the file, object and field spread over
        // several lines would not count.
        bool named = false;
        for (const auto& line : capture.Lines()) {
            if (line.level != LogLevel::Error || line.text.find("bad.json") == std::string::npos) continue;
            // The search text leaves out the closing quote, so a longer name beginning with the
            // expected one also matches. The field check works the same way.
            if (line.text.find(std::string("object '") + c.object) == std::string::npos && *c.object) continue;
            if (*c.field && line.text.find(std::string("field '") + c.field) == std::string::npos) continue;
            named = true;
        }
        EXPECT_TRUE(named) << c.what;
    }
}

TEST_F(SceneLoaderTest, MalformedFilesAreRefusedWithoutCrashing) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("sb-content-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    // The binary body passes its length of 3 explicitly, because a string built from the bare
    // literal would end at the leading zero byte and repeat the empty case. The 100000 open
    // brackets could exhaust the stack of a parser that recurses once per nesting level.
    const std::vector<std::string> bodies = {"", "{", "[1,2,3]", std::string("\0\xff\xfe", 3), std::string(100000, '['),
                                             "{\"objects\": [{\"children\": " + std::string(200, '[') + "}]}"};
    std::string oldRoot = ContentPaths::Root();
    ContentPaths::SetRoot(dir.string());
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The temporary stream closes at the end of this statement, so the body is on disk before
        // the load. Opening it truncates the file left by the previous round, and binary mode
        // keeps the bytes unchanged.
        std::ofstream(dir / "scenes" / "Broken.json", std::ios::binary) << bodies[i];
        // Index 0 of the build list is what LoadSceneNow(0) loads, and the name Broken leads to
        // scenes/Broken.json under the root.
        engine().Scenes().SetBuildList({"Broken"});
        EXPECT_FALSE(engine().Scenes().LoadSceneNow(0)) << "body " << i;
    }
    ContentPaths::SetRoot(oldRoot);
    fs::remove_all(dir);
}

TEST_F(SceneLoaderTest, TemplatesLoadOnceAndInstantiateIntoTheScene) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("sb-tpl-" + std::to_string(::getpid()));
    fs::create_directories(dir / "resources" / "Effects");
    // Glow has no id, so the reference from Spark to its child resolves by name.
    std::ofstream(dir / "resources" / "Effects" / "Spark.json")
        << R"({"name": "Spark", "components": [{"type": "TestRecorder", "count": 3, "target": {"ref": "Glow"}}],
              "children": [{"name": "Glow"}]})";
    std::string oldRoot = ContentPaths::Root();
    ContentPaths::SetRoot(dir.string());
    auto tpl = Resources::Load("Effects/Spark");
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl.get(), Resources::Load("Effects/Spark").get()) << "loaded once per peer";
    EXPECT_EQ(engine().Find("Spark"), nullptr) << "a template is not part of the scene";
    auto* r = tpl->Root()->GetComponent<Recorder>();
    EXPECT_TRUE(r->journal->empty()) << "a template gets no callbacks";

    // Two copies are made, one placed explicitly and one not, to show that they share no
    // references.
    SceneObject* a = Instantiate(*tpl, Vector3(0, 1, 0), Quaternion::identity);
    SceneObject* b = Instantiate(*tpl);
    ASSERT_TRUE(a && b);
    // Each copy's target must be its own Glow. A reference still aimed at the template's child
    // would have a different parent.
    EXPECT_EQ(a->GetComponent<Recorder>()->target->transform()->parent(), a->transform());
    EXPECT_EQ(b->GetComponent<Recorder>()->target->transform()->parent(), b->transform());
    // Two copies give two recorders; the template's own would make it three if it were part of the
    // scene.
    EXPECT_EQ(engine().FindObjectsOfType<Recorder>().size(), 2u);
    // A missing template gives an empty result and a logged error.
    EXPECT_FALSE(Resources::Load("Effects/Missing"));
    EXPECT_TRUE(log().Contains("Effects/Missing", LogLevel::Error));
    ContentPaths::SetRoot(oldRoot);
    fs::remove_all(dir);
}

TEST(ContentPathsTest, OnlyPlainRelativePathsAreSafe) {
    struct Case {
        const char* path;
        bool safe;
    };
    // The rejected paths include an empty one, an absolute one, one with a backslash, and ones
    // with "." or ".." segments. "a//b" and "a/" fail too, since both contain an empty segment.
    for (Case c : {Case{"Effects/Fire", true}, Case{"Ui/ChatMessage", true}, Case{"a", true}, Case{"", false},
                   Case{"../x", false}, Case{"a/../../b", false}, Case{"/etc/passwd", false}, Case{"a//b", false},
                   Case{"a\\b", false}, Case{"./a", false}, Case{"a/", false}}) {
        EXPECT_EQ(ContentPaths::IsSafeRelative(c.path), c.safe) << c.path;
    }
}

}  // namespace
