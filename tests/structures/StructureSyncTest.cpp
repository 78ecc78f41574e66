// Structures equal on every peer: late joiners get the host's plates, lost hits are repaired, requests are bounded,
// and malformed states change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "multiplayer/Networking.h"
#include "platform/content/SceneLoader.h"
#include "platform/core/Random.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "structures/DestructionManager.h"
#include "structures/StructureState.h"
#include "structures/StructureSync.h"
#include "support/PeerGroup.h"

namespace {

// ---- the encoding ----

std::vector<PlateRecord> SamplePlates(int n) {
    // Rows of 40 plates, 0.1 apart along x and 0.5 apart in height. The scale depends on i % 3 and
    // the layer on i % 5, so large samples still hold just four combinations of rotation, scale
    // and layer, which a palette can share.
    std::vector<PlateRecord> out;
    for (int i = 0; i < n; ++i)
        out.push_back({Vector3(0.1f * static_cast<float>(i % 40), 0.5f * static_cast<float>(i / 40), 0),
                       Quaternion::Euler(0, 90, 0), Vector3(0.2f, i % 3 == 0 ? 1.0f : 0.5f, i % 3 == 0 ? 1.0f : 0.5f),
                       i % 5 == 0 ? 3 : 0});
    return out;
}

// Order counts here, unlike in the digest: index i must hold the same plate in both lists.
bool SamePlates(const std::vector<PlateRecord>& a, const std::vector<PlateRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].position == b[i].position) || !(a[i].scale == b[i].scale) || a[i].layer != b[i].layer ||
            a[i].rotation.x != b[i].rotation.x || a[i].rotation.w != b[i].rotation.w)
            return false;
    return true;
}

// 3500 plates split into parts of 1500, 1500 and 500. Each part is decoded and its plates appended
// in part order, and the joined list must equal the input. Changed copies of the list then show
// what the digest reacts to and what it ignores.
TEST(StructureState, PartsDecodeToTheSamePlatesAndTheDigestIgnoresOrder) {
    std::vector<PlateRecord> plates = SamplePlates(3500);
    uint64_t digest = StructureState::Digest(plates);
    auto parts = StructureState::Encode(77, digest, plates);
    ASSERT_EQ(parts.size(), 3u) << "1,500 plates a part";
    std::vector<PlateRecord> back;
    for (size_t k = 0; k < parts.size(); ++k) {
        StructureStatePart part;
        std::string why;
        ASSERT_TRUE(StructureState::DecodePart(parts[k], part, why)) << why;
        EXPECT_EQ(part.id, 77u);
        EXPECT_EQ(part.index, k);
        EXPECT_EQ(part.count, 3u);
        EXPECT_EQ(part.total, 3500u);
        back.insert(back.end(), part.plates.begin(), part.plates.end());
    }
    EXPECT_TRUE(SamePlates(back, plates));
    // The limit is 21,200 bytes. 1500 plates at 13 bytes take 19,500, and the four shared palette
    // entries of 29 bytes add 116, so there is room for the header but not for a palette entry per
    // plate.
    EXPECT_LT(parts[0].size(), 1500u * 14 + 200) << "a shared palette keeps a plate near 13 bytes";

    std::vector<PlateRecord> shuffled(plates.rbegin(), plates.rend());
    EXPECT_EQ(StructureState::Digest(shuffled), digest);
    std::vector<PlateRecord> moved = plates;
    moved[10].position.x += 0.001f;
    EXPECT_NE(StructureState::Digest(moved), digest) << "a millimetre is a different plate";
    std::vector<PlateRecord> flipped = plates;
    // Negating all four components gives the same orientation, so peers that hold either sign must
    // get equal digests.
    flipped[3].rotation = {-flipped[3].rotation.x, -flipped[3].rotation.y, -flipped[3].rotation.z, -flipped[3].rotation.w};
    EXPECT_EQ(StructureState::Digest(flipped), digest) << "q and -q are one rotation";

    // An empty structure (every plate gone) is one part with no plates.
    auto empty = StructureState::Encode(5, 0, {});
    // With no part at all, a receiver would never learn that the structure has lost its last
    // plate.
    ASSERT_EQ(empty.size(), 1u);
    StructureStatePart part;
    std::string why;
    ASSERT_TRUE(StructureState::DecodePart(empty[0], part, why)) << why;
    EXPECT_TRUE(part.plates.empty());
}

// A named way to spoil a valid part. `make` builds the bytes afresh, and the name becomes the
// suffix of the test's name, so it must be unique and made of letters, digits or underscores.
struct Corruption {
    const char* name;
    std::vector<uint8_t> (*make)();
};
// GoogleTest finds this through the argument's type and prints the name for a failing case instead
// of the bytes of the struct.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

// With only 20 plates in one part, the total, index and count each fit in one byte, which the
// fixed offsets in the cases below rely on.
std::vector<uint8_t> OnePart() { return StructureState::Encode(9, 1, SamplePlates(20))[0]; }
// Copies the bytes because `at` need not be a multiple of four. The buffer must reach at least
// four bytes past `at`.
void PutFloat(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
// Header: id 8, digest 8, total 1, index 1, count 1, palette count 1; a palette entry is 16 + 12 + 1 bytes.
constexpr size_t kPalette = 20;

// The offsets follow the header: byte 16 is the total and byte 17 the index. Setting the index to
// 3 in a state of one part, or the total to 2 with 20 plates present, makes the header contradict
// itself. In the first palette entry the rotation takes the first 16 bytes, so +12 is its fourth
// float and +16 the first float of the scale. A change to the encoding's layout must be carried
// over here, or a case may be refused for another reason than its name says.
const Corruption kCorruptions[] = {
    {"CutShort", [] { auto b = OnePart(); b.resize(b.size() - 5); return b; }},
    {"TrailingBytes", [] { auto b = OnePart(); b.push_back(0); return b; }},
    {"IndexPastCount", [] { auto b = OnePart(); b[17] = 3; return b; }},
    {"MorePlatesThanTotal", [] { auto b = OnePart(); b[16] = 2; return b; }},
    {"NaNRotation", [] { auto b = OnePart(); PutFloat(b, kPalette, std::numeric_limits<float>::quiet_NaN()); return b; }},
    {"NegativeScale", [] { auto b = OnePart(); PutFloat(b, kPalette + 16, -1); return b; }},
    {"UnnormalisedRotation", [] { auto b = OnePart(); PutFloat(b, kPalette + 12, 3); return b; }},
    {"PlateFarAway", [] {
         // These bytes are well formed and complete, so only a limit on positions can make the
         // decoder refuse them.
         auto plates = SamplePlates(1);
         plates[0].position.x = 1e6f;
         return StructureState::Encode(9, 1, plates)[0];
     }},
    {"PaletteIndexOutOfRange", [] { auto b = StructureState::Encode(9, 1, SamplePlates(1))[0]; b.back() = 7; return b; }},
};

class StructureStateCorruptionTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(StructureStateCorruptionTest, IsRefusedWithAReason) {
    StructureStatePart part;
    std::string why;
    EXPECT_FALSE(StructureState::DecodePart(GetParam().make(), part, why));
    // The text starts empty, so anything in it was put there by the decoder.
    EXPECT_FALSE(why.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StructureStateCorruptionTest, ::testing::ValuesIn(kCorruptions),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- on a peer group ----

nlohmann::json Wall(const std::string& name, float z) {
    // Sixteen plates with centres at x -1.5 to 1.5 and y 0.5 to 3.5 cover x -2 to 2 and y 0 to 4,
    // the area RandomPointOnAWall draws from. The quarter turn about y lays the thin local x side
    // along z, so the wall faces along z. The offset z goes into the plates; the root gets no
    // position.
    nlohmann::json plates = nlohmann::json::array();
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            plates.push_back({{"name", "plate"}, {"tag", "QuadTreePlate"}, {"position", {x - 1.5, y + 0.5, z}},
                              {"rotation", {0, 90, 0}}, {"scale", {0.2, 1, 1}}});
    return {{"name", name}, {"tag", "QuadTreeParent"}, {"components", {{{"type", "MeshRenderer"}}}}, {"children", plates}};
}

// A networked structure, as the building hammer's blocks and the spawn menu's walls are.
std::shared_ptr<Template> BlockTemplate() {
    // The map's walls are loaded by each peer from its own scene document. This one carries a
    // NetworkObject instead, so it reaches the other peers by being spawned.
    nlohmann::json block = Wall("Block", 0);
    block["components"].push_back({{"type", "DynamicStructure"}});
    block["components"].push_back({{"type", "NetworkObject"}});
    std::string error;
    return SceneLoader::LoadTemplateFromJson(block, "Test/Block", error);
}

// Gives the group one setup for its peers, so they start with equal walls and know the block under
// the same template name. The busy flag is cleared before the scene loads, as a value left by an
// earlier test would make a peer drop hits.
PeerGroup::Setup TwoWalls() {
    return [](int, NetworkManager& nm) {
        nm.AddNetworkTemplate("Test/Block", BlockTemplate());
        Networking::RunningSingleplayer = false;
        DestructionManager::DestructionThreadBusy = false;
        nlohmann::json doc = {{"objects",
                               {{{"name", "DestructionManager"},
                                 {"components", {{{"type", "NetworkObject"}}, {{"type", "DestructionManager"}}}}},
                                Wall("WallA", 0),
                                Wall("WallB", 3)}}};
        Engine::current()->Scenes().LoadSceneFromJson(doc, "SyncWalls");
    };
}

// Every plate of both walls as text, sorted: equal exactly when the walls are equal.
std::vector<std::string> Signature() {
    std::vector<std::string> out;
    for (const char* wall : {"WallA", "WallB"}) {
        SceneObject* root = Engine::current()->Find(wall);
        if (!root) {
            // A missing wall gets an entry of its own, so it does not look like a wall that is
            // there but has no plates left.
            out.push_back(std::string(wall) + " gone");
            continue;
        }
        for (const PlateRecord& p : StructureState::ReadPlates(*root->transform())) {
            char buf[128];
            // Six decimals leave out differences far below a millimetre. The height in scale.y
            // keeps plates of different sizes at the same centre apart.
            std::snprintf(buf, sizeof buf, "%s %.6f %.6f %.6f %.6f", wall, p.position.x, p.position.y, p.position.z, p.scale.y);
            out.push_back(buf);
        }
    }
    // Peers may hold the same plates in a different order after cuts and repairs, so order must
    // not count in the comparison.
    std::sort(out.begin(), out.end());
    return out;
}

// The plates of the spawned structure with that network id, sorted; empty when it is not here.
std::vector<std::string> BlockSignature(uint64_t networkId) {
    std::vector<std::string> out;
    NetworkObject* o = NetworkManager::Singleton->FindSpawned(networkId);
    // An empty list therefore stands both for a block that is not spawned on this peer and for one
    // without plates.
    if (!o) return out;
    for (const PlateRecord& p : StructureState::ReadPlates(*o->transform())) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f %.6f", p.position.x, p.position.y, p.position.z, p.scale.y);
        out.push_back(buf);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint64_t> Digests() {
    std::vector<uint64_t> out;
    for (const char* wall : {"WallA", "WallB"}) {
        SceneObject* root = Engine::current()->Find(wall);
        // The order is fixed, WallA then WallB, and 0 stands for a wall that is not there, so
        // lists from two peers can be compared entry by entry.
        out.push_back(root ? StructureState::DigestOf(*root->transform()) : 0);
    }
    return out;
}

struct Weapon {
    float voxel, radius;
};
// Aimed hits use the first entry. Volley draws an index with the bound 4 and the last test takes
// round % 4, so both must change with the number of entries.
constexpr Weapon kWeapons[] = {{0.25f, 0.3f}, {0.1f, 0.15f}, {0.5f, 0.6f}, {0.2f, 1.0f}};

// Damages the structures of the peer it runs on, so it has to be called through RunOn. The last
// argument is false, and the hit also goes to the other connected peers.
void Hit(const Vector3& p, const Weapon& w) {
    RaycastHit h;
    h.point = p;
    DestructionManager::instance->DoDamage(h, w.voxel, w.radius, nullptr, false, false);
}

Vector3 RandomPointOnAWall() {
    // The upper bound of a whole-number range is left out, so this draws 0 or 1 and picks one of
    // the two walls.
    float z = Random::Range(0, 2) == 0 ? 0.0f : 3.0f;
    return {Random::Range(-2.0f, 2.0f), Random::Range(0.0f, 4.0f), z};
}

// Reads the flag of the peer it runs on. A busy peer drops hits that arrive, so tests wait for
// this before they fire.
bool Idle() { return !DestructionManager::DestructionThreadBusy; }

// Peer 0 is the host, peer 1 a client connected before each test body, and peer 2 a client that
// has loaded the map but joins only when a test starts it. A WaitUntil condition that takes a
// number is asked for each peer, hence the `p == 2 ||` that leaves the third one out. Engine state
// such as the busy flag, the log and StructureSync::instance belongs to one peer, so it is read
// and changed through RunOn, Get or such a condition.
class StructureSyncTest : public ::testing::Test {
protected:
    PeerGroup g{2, TwoWalls()};

    void SetUp() override {
        ASSERT_TRUE(g.StartHost());
        g.StartClient(1);
        // Client 1 has heard from the host which structures differ: a hole it makes now is its own, not one the
        // host's greeting would still find and repair.
        ASSERT_TRUE(g.WaitUntil([&](int p) {
            return p == 2 || (g.Manager(p).IsConnectedClient() && StructureSync::instance && StructureSync::instance->IsSpawned() &&
                              !StructureSync::instance->WaitingForHost());
        }));
    }
    // Fires `hits` at random points from the host and client 1, one at a time, each once every peer is idle.
    void Volley(int hits, uint32_t seed) {
        // Seeding and drawing both happen on the host, so one seed gives the same points and
        // weapons whoever fires them.
        g.RunOn(0, [&] { Random::InitState(seed); });
        for (int i = 0; i < hits; ++i) {
            // Client 1 fires the hits with index 2, 5, 8 and so on, which makes 16 of 50; the host
            // fires the rest.
            int shooter = i % 3 == 2 ? 1 : 0;
            Vector3 at;
            Weapon w{};
            g.RunOn(0, [&] {
                at = RandomPointOnAWall();
                w = kWeapons[Random::Range(0, 4)];
            });
            ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || Idle(); }));
            g.RunOn(shooter, [&] { Hit(at, w); });
        }
        ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || Idle(); }));
        // Peers can look idle just because the last hit has not reached them yet. Five frames give
        // it time to arrive, and the second wait covers the work it starts.
        g.Frames(5);
        ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || Idle(); }));
    }
    // Compares the first `peers` peers with the host, so 2 leaves out a third one that has not
    // joined.
    bool AllAgree(int peers) {
        auto host = g.Get(0, [] { return Signature(); });
        for (int p = 1; p < peers; ++p)
            if (g.Get(p, [] { return Signature(); }) != host) return false;
        return true;
    }
};

// The hits all land before peer 2 connects, so its plates can become the host's only through the
// states it is sent.
TEST_F(StructureSyncTest, ALateJoinerAfterFiftyHitsHasTheHostsPlatesExactly) {
    Volley(50, 11);
    const auto hostPlates = g.Get(0, [] { return Signature(); });
    const auto hostDigests = g.Get(0, [] { return Digests(); });
    ASSERT_NE(g.Get(2, [] { return Signature(); }), hostPlates) << "the joiner loaded the map as authored";

    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        if (p != 2) return true;
        // Two applied states mean that both walls were replaced, so this relies on the fifty hits
        // having changed each of them. Idle is asked for as well, so that the plates are not read
        // in the middle of an iteration.
        return g.Manager(2).IsConnectedClient() && StructureSync::instance && StructureSync::instance->IsSpawned() &&
               !StructureSync::instance->CatchingUp() && StructureSync::instance->statesApplied >= 2 && Idle();
    }, 20)) << "the joiner did not catch up";
    EXPECT_EQ(g.Get(2, [] { return Digests(); }), hostDigests);
    EXPECT_EQ(g.Get(2, [] { return Signature(); }), hostPlates);
    EXPECT_EQ(g.Get(2, [] { return StructureSync::instance->CatchUpProgress(); }), 1.0f);
    g.RunOn(2, [&] { EXPECT_EQ(g.Log(2).Count("Dropped a structure state"), 0u); });
}

// Spawning gives a late joiner the plates of the template, so the damage has to reach it
// separately. The test compares the joiner's block with the host's damaged one to show that it
// did.
TEST_F(StructureSyncTest, ALateJoinerSeesTheHostsDamageToASpawnedBlock) {
    // The walls stand at z 0 and 3, so hits of radius 0.3 at z 6 touch the block alone.
    const Vector3 at{0, 0, 6};
    uint64_t block = g.Get(0, [&] {
        return NetworkManager::Singleton->SpawnFromTemplate("Test/Block", at, Quaternion::identity)->NetworkObjectId();
    });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || NetworkManager::Singleton->FindSpawned(block); }));
    const auto fresh = g.Get(0, [&] { return BlockSignature(block); });
    for (const Vector3& p : {Vector3{-1, 1.5f, 6}, Vector3{0.5f, 2.5f, 6}, Vector3{1.2f, 0.7f, 6}}) {
        ASSERT_TRUE(g.WaitUntil([&](int peer) { return peer == 2 || Idle(); }));
        g.RunOn(0, [&] { Hit(p, kWeapons[0]); });
    }
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p == 2 || Idle(); }));
    g.Frames(5);
    const auto damaged = g.Get(0, [&] { return BlockSignature(block); });
    ASSERT_NE(damaged, fresh) << "the hits missed the block";
    // Client 1 was connected when the hits were made and must have the same damage before the
    // joiner is added.
    ASSERT_TRUE(g.WaitUntil([&] { return g.Get(1, [&] { return BlockSignature(block); }) == damaged; }));

    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        if (p != 2) return true;
        return g.Manager(2).IsConnectedClient() && StructureSync::instance && StructureSync::instance->IsSpawned() &&
               !StructureSync::instance->WaitingForHost() && Idle();
    }, 20)) << "the joiner did not catch up";
    EXPECT_EQ(g.Get(2, [&] { return BlockSignature(block); }), damaged) << "the joiner has the block as it was spawned";
    g.RunOn(2, [&] {
        EXPECT_EQ(g.Log(2).Count("not in this map"), 0u);
        EXPECT_EQ(g.Log(2).Count("Dropped a structure state"), 0u);
    });

    // Once removed it is forgotten: nothing is announced or asked for about it.
    g.RunOn(0, [&] { NetworkManager::Singleton->FindSpawned(block)->Despawn(); });
    g.Frames(10);
    g.RunOn(0, [&] { EXPECT_EQ(g.Log(0).Count("refused"), 0u); });
}

TEST_F(StructureSyncTest, AHitLostOnABusyClientIsRepaired) {
    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 2 || (g.Manager(2).IsConnectedClient() && StructureSync::instance); }));
    // Client 1 is busy with a request of its own when the host's hit arrives, so it drops it.
    g.RunOn(1, [] { DestructionManager::DestructionThreadBusy = true; });
    g.RunOn(0, [] { Hit({0.25f, 1.5f, 0}, kWeapons[0]); });
    // The counter goes up for a hit that is then dropped too, so this wait ends once the hit has
    // arrived. Clearing the flag before that would let the client carry it out, and nothing would
    // be lost.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 1 || DestructionManager::netHitsReceived >= 1; }));
    g.Frames(3);
    g.RunOn(1, [] { DestructionManager::DestructionThreadBusy = false; });
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 2 || Idle(); }));
    EXPECT_NE(g.Get(1, [] { return Signature(); }), g.Get(0, [] { return Signature(); })) << "the hit was lost on client 1";

    ASSERT_TRUE(g.WaitUntil([&] { return AllAgree(3); }, 10)) << "the host's digests did not lead to a repair";
    // Only WallA was hit, so one state is enough. A second would mean that a wall already equal to
    // the host's was sent as well.
    EXPECT_EQ(g.Get(1, [] { return StructureSync::instance->statesApplied; }), 1);
    EXPECT_EQ(g.Get(2, [] { return StructureSync::instance->statesApplied; }), 0) << "a peer in step asks for nothing";
}

TEST_F(StructureSyncTest, AHoleOnlyThisClientMadeIsFilledAgainAndABodyInItIsLiftedOut) {
    // As if the host had refused this client's hit: the client cut it, the host never did.
    const Vector3 hole{0.25f, 1.5f, 0};
    g.RunOn(1, [&] {
        RaycastHit h;
        h.point = hole;
        // The last argument is true here and false in Hit: the cut stays on this client, and the
        // host keeps its plates.
        DestructionManager::instance->DoDamage(h, 0.25f, 0.3f, nullptr, false, true);
    });
    // Going idle is not enough, as the client may be idle before the cut has started. A difference
    // from the host shows that the hole is there.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 1 || (Idle() && Signature() != g.Get(0, [] { return Signature(); })); }));
    Ref<Rigidbody> body;
    g.RunOn(1, [&] {
        SceneObject* o = CreateObject("Player Body");
        o->transform()->SetPosition(hole);
        o->AddComponent<SphereCollider>()->radius = 0.3f;
        body = o->AddComponent<Rigidbody>();
        // Without gravity the body stays in the hole until the repair closes it, so a change in
        // its height comes from being lifted.
        body->useGravity = false;
    });
    ASSERT_TRUE(g.WaitUntil([&] { return AllAgree(2); }, 10)) << "the client's own change was never checked with the host";
    g.Frames(3);
    g.RunOn(1, [&] {
        ASSERT_TRUE(body);
        // The hole is in the row of plates from y 1 to 2 and the body started at 1.5, so it must
        // have risen a whole unit; a small push out of the plate would not pass.
        EXPECT_GE(body->transform()->position().y, 2.5f) << "lifted onto the restored plate, not left inside it";
        EXPECT_TRUE(g.Log(1).Contains("lifted out"));
    });
}

TEST_F(StructureSyncTest, AClientAskingForEveryStructureEveryFrameIsHeldToTheBound) {
    uint64_t id = g.Get(0, [] { return StructureSync::instance->IdOf(Engine::current()->Find("WallA")); });
    // An id of 0 would mean that the wall is not known, and the requests below would then test
    // something else.
    ASSERT_NE(id, 0u);
    g.RunOn(1, [&] {
        for (int i = 0; i < 500; ++i) StructureSync::instance->RequestStructure_ServerRpc(id);
    });
    // Some requests are granted, so the wait asks for 400 refusals, not all 500. The ten frames
    // after it let the remaining requests and answers through.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 0 || StructureSync::instance->requestsRefused >= 400; }));
    g.Frames(10);
    g.RunOn(0, [&] {
        // Of the 500 requests the burst may pass, and the 2 leaves room for allowance regained
        // while they come in.
        EXPECT_GE(StructureSync::instance->requestsRefused, 500 - static_cast<long long>(StructureSync::kRequestBurst) - 2);
        EXPECT_EQ(g.Log(0).Count("more than the allowed structures a second"), 1u) << "one line, not one per request";
        // Asked for the same structure, it was sent once.
        EXPECT_LT(StructureSync::instance->stateBytesSent, 2000);
    });
}

// The host sends three bad states directly, each failing at a different step: decoding, finding
// the structure, and checking the plates against the digest.
TEST_F(StructureSyncTest, AStateCutShortOrNamingAnUnknownStructureChangesNothing) {
    const auto before = g.Get(1, [] { return Signature(); });
    uint64_t id = g.Get(0, [] { return StructureSync::instance->IdOf(Engine::current()->Find("WallA")); });
    g.RunOn(0, [&] {
        auto cut = StructureState::Encode(id, 0, {})[0];
        // A state without plates is just the header of 20 bytes, so this takes away the part count
        // and the palette count.
        cut.resize(cut.size() - 2);
        StructureSync::instance->StructureState_ClientRpc(StructureStateBytes{cut});
        // Flipping bits gives an id that surely differs from WallA's, while the rest of the state
        // stays well formed.
        auto unknown = StructureState::Encode(id ^ 0x55, 0, {})[0];
        StructureSync::instance->StructureState_ClientRpc(StructureStateBytes{unknown});
        // Plates that do not add up to the digest they claim.
        auto lying = StructureState::Encode(id, 12345, SamplePlates(3))[0];
        StructureSync::instance->StructureState_ClientRpc(StructureStateBytes{lying});
    });
    // All three refusals must be logged first. Otherwise unchanged plates could just mean that the
    // states had not arrived.
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 1 || g.Log(1).Count("Dropped a structure state") >= 3; }));
    g.Frames(5);
    EXPECT_EQ(g.Get(1, [] { return Signature(); }), before);
    g.RunOn(1, [&] {
        // Which of these reasons is logged depends on the field at which the decoder notices the
        // cut, so each is accepted.
        EXPECT_TRUE(g.Log(1).Contains("truncated") || g.Log(1).Contains("bad plate count") || g.Log(1).Contains("bad palette"));
        EXPECT_TRUE(g.Log(1).Contains("no structure"));
        EXPECT_TRUE(g.Log(1).Contains("do not match its digest"));
        EXPECT_EQ(StructureSync::instance->statesApplied, 0);
    });
}

TEST_F(StructureSyncTest, HostAndTwoClientsAgreeAfterALongSeriesOfHitsWithLosses) {
    g.StartClient(2);
    ASSERT_TRUE(g.WaitUntil([&](int p) { return p != 2 || (g.Manager(2).IsConnectedClient() && StructureSync::instance); }));
    for (int round = 0; round < 6; ++round) {
        // A client that is busy now and then loses what arrives meanwhile.
        int lossy = 1 + round % 2;
        g.RunOn(lossy, [] { DestructionManager::DestructionThreadBusy = true; });
        g.RunOn(0, [&] {
            Random::InitState(100 + static_cast<uint32_t>(round));
            Hit(RandomPointOnAWall(), kWeapons[round % 4]);
        });
        // The flag must stay set until the hit has arrived, or the client would carry it out and
        // have nothing to repair.
        g.Frames(4);
        g.RunOn(lossy, [] { DestructionManager::DestructionThreadBusy = false; });
        // Volley waits for the host and client 1 only, so client 2 may still be busy and lose some
        // of these hits as well.
        Volley(5, 200 + static_cast<uint32_t>(round));
    }
    // Repairs may still be under way after the last volley, so agreement is waited for, not
    // expected at once.
    EXPECT_TRUE(g.WaitUntil([&] { return AllAgree(3); }, 15)) << "the peers still differ";
}

}  // namespace
