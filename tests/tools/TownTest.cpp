/*
 * Checks the Town scene as data and as a running world. SetUp only parses the scene's JSON; a test
 * then loads it through the build list or builds it with LoadGeometry. The JSON supplies the names
 * of ramps and doors, and the engine is asked for the matching objects, their transforms and what
 * physics finds around them. The last tests put Walker bodies at ramps and doors, run the
 * simulation and measure how far they got.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/content/ComponentRegistry.h"
#include "platform/content/ContentPaths.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Behaviour.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

namespace {

using nlohmann::json;

json ReadTown() {
    std::ifstream in(ContentPaths::Resolve("scenes/Town.json"));
    // With exceptions turned off, a missing or malformed file gives a discarded value. It is
    // turned into a null document, which SetUp rejects with a readable message.
    json doc = json::parse(in, nullptr, false);
    return doc.is_discarded() ? json() : doc;
}

// What the scene needs from other people's work: templates by path and component types by name.
void CollectNeeds(const json& o, std::set<std::string>& templates, std::set<std::string>& types) {
    // The sets gather names over the whole recursion, so a template used many times is looked up
    // and reported once.
    if (o.contains("template")) templates.insert(o["template"].get<std::string>());
    for (const auto& c : o.value("components", json::array())) types.insert(c.value("type", ""));
    for (const auto& c : o.value("children", json::array())) CollectNeeds(c, templates, types);
}

// Empty when everything the scene names exists; otherwise what is missing.
std::string MissingNeeds(const json& doc) {
    std::set<std::string> templates, types;
    for (const auto& o : doc["objects"]) CollectNeeds(o, templates, types);
    std::string missing;
    // A template path maps to a file under resources: "Props/SupplyCrate" must exist as
    // "resources/Props/SupplyCrate.json".
    for (const auto& t : templates)
        if (!std::filesystem::exists(ContentPaths::Resolve("resources/" + t + ".json"))) missing += " template " + t;
    for (const auto& t : types)
        if (!ComponentRegistry::Instance().Find(t)) missing += " component " + t;
    return missing;
}

// Every object of the scene, children included (static boxes are gathered under batching parents).
std::vector<json> AllObjects(const json& doc) {
    std::vector<json> out;
    // Works through an explicit stack instead of recursion. The last entry is taken first, so the
    // result is not in document order.
    std::vector<json> open(doc["objects"].begin(), doc["objects"].end());
    while (!open.empty()) {
        json o = std::move(open.back());
        open.pop_back();
        // The children are copied before the object is moved into the result; after the move there
        // would be none left to read.
        for (const auto& c : o.value("children", json::array())) open.push_back(c);
        out.push_back(std::move(o));
    }
    return out;
}

// Walks like the player's body does: the horizontal velocity is set every physics step, gravity does the rest.
class Walker final : public Behaviour {
public:
    // Only x and z are used. A unit vector in the horizontal plane makes the speed exactly
    // `speed`.
    Vector3 direction;
    float speed = 3;

protected:
    void FixedUpdate() override {
        if (auto* rb = GetComponent<Rigidbody>()) {
            // The vertical speed is kept as it is. Overwriting it would cancel gravity and the
            // lift a ramp gives.
            Vector3 v = rb->velocity();
            rb->SetVelocity(Vector3(direction.x * speed, v.y, direction.z * speed));
        }
    }
};

bool Near(float a, float b, float tol = 1e-3f) { return std::fabs(a - b) <= tol; }

class TownTest : public EngineTest {
protected:
    // Leaves loading to the tests, because one of them must go through the build list instead of
    // the parsed document.
    void SetUp() override {
        DestructionManager::DestructionThreadBusy = false;
        doc = ReadTown();
        ASSERT_TRUE(doc.is_object() && doc.contains("objects")) << "content/scenes/Town.json is missing or broken";
    }
    // Loads what exists of the town and lets registration run.
    bool LoadGeometry() {
        if (!env.LoadSceneJson(doc, "Town")) return false;
        // The frame lets structures register, and the sync brings the colliders to their
        // transforms. Raycasts made straight after loading could otherwise miss them.
        env.Frame(0.02f);
        Physics::SyncTransforms();
        return true;
    }
    json doc;
};

TEST_F(TownTest, LoadsFromTheBuildListWithoutContentErrors) {
    // A renamed template or component must fail here, not be left out quietly.
    EXPECT_EQ(MissingNeeds(doc), "") << "Town names what does not exist";
    ASSERT_TRUE(engine().Scenes().LoadBuildList());
    int index = engine().Scenes().IndexFromName("Town");
    ASSERT_GE(index, 0) << "Town is not in content/scenes/build.json";
    ASSERT_TRUE(engine().Scenes().LoadSceneNow(index));
    env.Frames(5, 0.02f);
    // Errors fail whatever their text, while a warning fails only if it mentions "Town".
    for (const LogLine& l : log().Lines()) {
        EXPECT_NE(l.level, LogLevel::Error) << l.text;
        if (l.level == LogLevel::Warning) {
            EXPECT_EQ(l.text.find("Town"), std::string::npos) << l.text;
        }
    }
    int roots = 0;
    for (SceneObject* o : engine().FindGameObjectsWithTag("QuadTreeParent")) {
        ++roots;
        EXPECT_NE(DestructionManager::FindStructure(o), nullptr) << o->name << " is not registered";
    }
    // The lower bound notices lost content, the upper one keeps the number of structures within a
    // budget.
    EXPECT_GE(roots, 150);
    EXPECT_LE(roots, 300);
}

TEST_F(TownTest, EveryStructureIsInNormalForm) {
    ASSERT_TRUE(LoadGeometry());
    int roots = 0;
    for (SceneObject* root : engine().FindGameObjectsWithTag("QuadTreeParent")) {
        ++roots;
        SCOPED_TRACE(root->name);
        // Plates are measured in world scale below. With a root scale of 1 their own sizes are not
        // stretched by the structure.
        Vector3 s = root->transform()->lossyScale();
        EXPECT_TRUE(Near(s.x, 1) && Near(s.y, 1) && Near(s.z, 1)) << "root scale " << s.x << " " << s.y << " " << s.z;
        // A root that itself had a structure root would lie inside another structure.
        EXPECT_EQ(DestructionManager::FindStructureRoot(root), nullptr) << "roots are not nested";
        int plates = 0;
        for (Transform* c : root->transform()->Children()) {
            if (!c->gameObject()->CompareTag("QuadTreePlate")) continue;
            ++plates;
            Vector3 p = c->lossyScale();
            // A plate is a thin square: y and z are equal and x, the thickness, is no larger. The
            // smallest allowed face is 0.2, less a small tolerance for rounding.
            ASSERT_TRUE(Near(p.y, p.z)) << "plate face " << p.y << " x " << p.z << " is not square";
            ASSERT_LT(p.x, p.y + 1e-3f) << "the thickness runs along local x";
            ASSERT_GE(p.y, 0.2f - 1e-3f);
        }
        EXPECT_GT(plates, 0);
        EXPECT_LE(plates, 400) << "a rebuild of this structure gets expensive";
    }
    EXPECT_GE(roots, 150);
    // The loop above sees only direct children of roots. This one starts from the plates and so
    // finds any that hang elsewhere.
    for (SceneObject* plate : engine().FindGameObjectsWithTag("QuadTreePlate")) {
        Transform* parent = plate->transform()->parent();
        ASSERT_TRUE(parent && parent->gameObject()->CompareTag("QuadTreeParent")) << "a plate outside a structure";
    }
}

TEST_F(TownTest, StreetIsAMinuteLongAndSpawnPointsStandFreeOnIt) {
    ASSERT_TRUE(LoadGeometry());
    // The limits start far outside the town, so the first plate replaces both. Plate centres are
    // measured, not their edges.
    float minZ = 1e9f, maxZ = -1e9f;
    for (SceneObject* plate : engine().FindGameObjectsWithTag("QuadTreePlate")) {
        float z = plate->transform()->position().z;
        minZ = std::min(minZ, z);
        maxZ = std::max(maxZ, z);
    }
    // At the walker's 3 m/s, 150 to 180 m take 50 to 60 seconds.
    EXPECT_GE(maxZ - minZ, 150.0f);
    EXPECT_LE(maxZ - minZ, 180.0f);

    auto spawns = engine().FindGameObjectsWithTag("Spawnpoint");
    ASSERT_GE(spawns.size(), 4u);
    float spawnMin = 1e9f, spawnMax = -1e9f;
    for (SceneObject* s : spawns) {
        SCOPED_TRACE(s->name);
        Vector3 p = s->transform()->position();
        spawnMin = std::min(spawnMin, p.z);
        spawnMax = std::max(spawnMax, p.z);
        EXPECT_GE(p.z, minZ);
        EXPECT_LE(p.z, maxZ);
        // The hit point is the base of the capsule tested below. With radius 0.4 around the points
        // 0.5 and 1.6, it reaches from 0.1 to 2.0 m above the ground, so level ground itself does
        // not count as an obstacle.
        RaycastHit ground;
        ASSERT_TRUE(Physics::Raycast(p, Vector3::down, ground, 3.0f)) << "nothing to stand on";
        EXPECT_LT(p.y - ground.point.y, 1.5f);
        // Room for a standing player (the rig standing at the first one aside).
        for (Collider* c :
             Physics::OverlapCapsule(ground.point + Vector3(0, 0.5f, 0), ground.point + Vector3(0, 1.6f, 0), 0.4f))
            EXPECT_EQ(c->transform()->root()->gameObject()->name, "FirstPersonRig")
                << c->gameObject()->name << " is in the way";
    }
    EXPECT_GE(spawnMax - spawnMin, 100.0f) << "spawn points are spread along the street";
}

// Every ramp leads from one floor to the next: its foot meets the floor below, its head the floor above, and
// a walker on it keeps head room through the stairwell.
TEST_F(TownTest, RampsJoinTheFloorsTheyConnect) {
    ASSERT_TRUE(LoadGeometry());
    int ramps = 0;
    for (const auto& j : AllObjects(doc)) {
        if (j.value("name", "").find(" Ramp ") == std::string::npos) continue;
        // The object is found again by name, so ramp names must be unique in the scene.
        SceneObject* o = engine().Find(j["name"].get<std::string>());
        ASSERT_NE(o, nullptr);
        ++ramps;
        SCOPED_TRACE(o->name);
        Transform* t = o->transform();
        // The scale is used as the box's size: z is the length of the ramp and y its thickness.
        float halfLen = t->lossyScale().z / 2, halfT = t->lossyScale().y / 2;
        Vector3 fwd = t->forward(), up = t->up();
        // Both points lie on the ramp's upper face, where a walker's feet are, not on its centre
        // line. A level ramp 6 long and 0.2 thick would have them 3 from the centre and 0.1 above
        // it.
        Vector3 head = t->position() + fwd * halfLen + up * halfT, foot = t->position() - fwd * halfLen + up * halfT;
        // The slope is taken out, so the probes step 0.3 m past the ends horizontally. They start
        // 1 m higher and look 2 m down, finding a floor up to 1 m above or below the end.
        Vector3 along = Vector3(fwd.x, 0, fwd.z).normalized();

        RaycastHit above;
        ASSERT_TRUE(Physics::Raycast(head + along * 0.3f + Vector3(0, 1, 0), Vector3::down, above, 2.0f));
        EXPECT_NEAR(above.point.y, head.y, 0.15f) << "the upper floor is level with the ramp's head";
        // The ray must have hit another object: the ramp itself would prove nothing about the
        // upper floor.
        EXPECT_NE(above.collider->gameObject(), o);

        RaycastHit below;
        ASSERT_TRUE(Physics::Raycast(foot - along * 0.3f + Vector3(0, 1, 0), Vector3::down, below, 2.0f));
        EXPECT_NEAR(below.point.y, foot.y, 0.15f) << "the ramp's foot is level with the floor below";

        for (float f : {0.2f, 0.4f, 0.6f, 0.8f}) {
            // Samples a fifth to four fifths of the way up. Each ray starts 0.1 m above the
            // surface to clear the ramp and needs 2 m of free space.
            Vector3 onRamp = foot + (head - foot) * f;
            EXPECT_FALSE(Physics::Raycast(onRamp + Vector3(0, 0.1f, 0), Vector3::up, 2.0f)) << "no head room at " << f;
        }
    }
    EXPECT_GE(ramps, 5);
}

// Every structure belongs to a material class, so it sounds as it breaks; wooden parts burn, the rest do not.
TEST_F(TownTest, EveryStructureHasAMaterialClassAndOnlyWoodBurns) {
    ASSERT_TRUE(LoadGeometry());
    // A sample of names with the expected answer: three wooden structures that burn and four
    // others that do not. The loop after it checks all structures, but only for having a material.
    const struct {
        const char* name;
        bool flammable;
    } cases[] = {{"Old Barn Front 1", true},       {"Green Cottage Left 1", true}, {"Red House Floor 1", true},
                 {"Apartments Front 1", false},    {"Office Windows 1", false},    {"Garage Roof", false},
                 {"Peach Villa Roof Front", false}};
    for (const auto& c : cases) {
        SceneObject* o = engine().Find(c.name);
        ASSERT_NE(o, nullptr) << c.name;
        structureData* data = DestructionManager::FindStructure(o);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(data->Flamable(), c.flammable) << c.name;
    }
    for (SceneObject* root : engine().FindGameObjectsWithTag("QuadTreeParent")) {
        structureData* data = DestructionManager::FindStructure(root);
        ASSERT_NE(data, nullptr) << root->name;
        EXPECT_NE(data->GetStructureMaterial(), nullptr) << root->name << " has no material class";
    }
}

// A body of the player's size walking straight at the foot of each ramp ends up on the floor above.
TEST_F(TownTest, APlayerSizedBodyWalksUpEveryRamp) {
    ASSERT_TRUE(LoadGeometry());
    // Holds what is needed after the simulation. The body is kept as a Ref, so the check can tell
    // if it has been destroyed in the meantime.
    struct Climb {
        std::string name;
        Ref<SceneObject> body;
        float floorY;
    };
    std::vector<Climb> climbs;
    for (const auto& j : AllObjects(doc)) {
        if (j.value("name", "").find(" Ramp ") == std::string::npos) continue;
        SceneObject* ramp = engine().Find(j["name"].get<std::string>());
        ASSERT_NE(ramp, nullptr);
        Transform* t = ramp->transform();
        Vector3 fwd = t->forward(), up = t->up();
        float halfLen = t->lossyScale().z / 2, halfT = t->lossyScale().y / 2;
        Vector3 foot = t->position() - fwd * halfLen + up * halfT, head = t->position() + fwd * halfLen + up * halfT;
        SceneObject* body = CreateObject("Walker on " + ramp->name);
        // The capsule is 2 m tall, so its centre starts 1.05 m above the foot and its lower end
        // 0.05 m clear of the ramp.
        body->transform()->SetPosition(foot + Vector3(0, 1.05f, 0));
        auto* rb = body->AddComponent<Rigidbody>();
        rb->mass = 70;
        // Keeps the capsule upright; without it, the push against the slope could tip it over.
        rb->constraints = FreezeRotation;
        auto* capsule = body->AddComponent<CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 2;
        body->AddComponent<Walker>()->direction = Vector3(fwd.x, 0, fwd.z).normalized();
        climbs.push_back({ramp->name, body, head.y});
    }
    ASSERT_GE(climbs.size(), 5u);
    // All walkers climb in the same run. Three seconds at 3 m/s allow up to 9 m of horizontal
    // travel.
    env.RunFor(3.0f);
    for (const Climb& c : climbs) {
        ASSERT_TRUE(c.body) << c.name;
        // A body standing on the upper floor has its centre about 1 m above it, so 0.7 leaves some
        // slack but rejects one still on its way up.
        EXPECT_GT(c.body->transform()->position().y, c.floorY + 0.7f)
            << c.name << ": the walker did not get up, it is at " << c.body->transform()->position().x << " "
            << c.body->transform()->position().y << " " << c.body->transform()->position().z << " floor " << c.floorY;
    }
}

// From the pavement a body of the player's size walks through every front door into the house.
TEST_F(TownTest, EveryFrontDoorLetsAPlayerIn) {
    ASSERT_TRUE(LoadGeometry());
    struct Entry {
        std::string name;
        Ref<SceneObject> body;
        Vector3 door, inward;
    };
    std::vector<Entry> entries;
    for (const auto& j : doc["objects"]) {
        const std::string name = j.value("name", "");
        if (name.size() < 5 || name.compare(name.size() - 5, 5, " Door") != 0) continue;
        SceneObject* door = engine().Find(name);
        ASSERT_NE(door, nullptr);
        Vector3 in = door->transform()->forward(), at = door->transform()->position();
        SceneObject* body = CreateObject("Walker at " + name);
        // Starts 1.5 m outside the doorway with the capsule's lower end 0.1 m above the marker's
        // height.
        body->transform()->SetPosition(at - in * 1.5f + Vector3(0, 1.1f, 0));
        auto* rb = body->AddComponent<Rigidbody>();
        rb->mass = 70;
        rb->constraints = FreezeRotation;
        auto* capsule = body->AddComponent<CapsuleCollider>();
        capsule->radius = 0.4f;
        capsule->height = 2;
        body->AddComponent<Walker>()->direction = in;
        entries.push_back({name, body, at, in});
    }
    ASSERT_GE(entries.size(), 5u);
    // An unhindered body covers 4.5 m in this time and ends about 3 m inside, well past the 1 m
    // asked for below.
    env.RunFor(1.5f);
    for (const Entry& e : entries) {
        ASSERT_TRUE(e.body) << e.name;
        // The signed distance from the doorway along the inward direction: negative outside,
        // positive inside. Sideways drift does not count.
        float inside = Vector3::Dot(e.body->transform()->position() - e.door, e.inward);
        EXPECT_GT(inside, 1.0f) << e.name << ": the walker stopped " << inside << " m from the doorway";
    }
}

}  // namespace
