// A body walked by its owner as others see it through the host: on its path, turning with it, and moving on
// every frame without stalls or jumps, although its poses travel cut to the wire's grid and relayed a tick late.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "NetTestPlayer.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/content/SceneLoader.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/scene/Transform.h"
#include "support/PeerGroup.h"

namespace {

constexpr float kRadius = 3;       // metres
constexpr float kTurnRate = 1.2f;  // radians a second: 3.6 m/s, faster than a player walks
constexpr float kDegrees = 57.2957795f;
constexpr int kOwner = 1, kWatcher = 2;

// The owner walks it round a circle about the origin, facing along its path; everyone else writes down where it
// is shown at the start of each frame.
class CircleWalker final : public Behaviour {
public:
    struct Sample {
        Vector3 position;
        Quaternion rotation;
    };
    std::vector<Sample> seen;

protected:
    void Update() override {
        NetworkObject* o = GetComponent<NetworkObject>();
        if (!o || !o->IsSpawned()) return;
        if (!o->IsOwner()) {
            seen.push_back({transform()->position(), transform()->rotation()});
            return;
        }
        float a = static_cast<float>(Time::realtimeSinceStartupAsDouble) * kTurnRate;
        transform()->SetPositionAndRotation({kRadius * std::cos(a), 1.5f, kRadius * std::sin(a)},
                                            Quaternion::Euler(0, -a * kDegrees, 0));
    }
};
const auto walkerRegistered = ComponentType<CircleWalker>("CircleWalker");

PeerGroup::Setup WalkerSetup() {
    return [](int, NetworkManager& nm) {
        AddNetTestTemplates(nm);
        std::string error;
        nlohmann::json walker = {{"name", "Walker"},
                                 {"components",
                                  {{{"type", "NetworkObject"}},
                                   {{"type", "NetworkTransform"}, {"OwnerAuthoritative", true}},
                                   {{"type", "CircleWalker"}}}}};
        nm.AddNetworkTemplate("Test/Walker", SceneLoader::LoadTemplateFromJson(walker, "Test/Walker", error));
        AddOwnedMoverTemplate(nm);  // the car
    };
}

float AngleOnCircle(const Vector3& p) { return std::atan2(p.z, p.x); }

TEST(NetTransformTest, ABodyFollowsItsOwnerSmoothlyThroughTheHost) {
    PeerGroup g(2, WalkerSetup());
    ASSERT_TRUE(g.Start());
    g.SetLockstep(true);  // a peer whose thread falls behind would see the others' poses come too fast or too slow
    uint64_t id = g.Get(0, [] {
        return NetworkManager::Singleton->SpawnFromTemplate("Test/Walker", {kRadius, 1.5f, 0}, Quaternion::identity, kOwner)
            ->NetworkObjectId();
    });
    auto walker = [&]() -> CircleWalker* {
        NetworkObject* o = NetworkManager::Singleton->FindSpawned(id);
        return o ? o->GetComponent<CircleWalker>() : nullptr;
    };
    ASSERT_TRUE(g.WaitUntil([&](int p) {
        CircleWalker* w = walker();
        return w && (p == kOwner || w->GetComponent<NetworkTransform>()->PosesTaken() > 3);
    }));
    g.RunOn(kWatcher, [&] { walker()->seen.clear(); });
    g.Frames(150);  // two and a half seconds of the watcher's frames
    std::vector<CircleWalker::Sample> seen = g.Get(kWatcher, [&] { return walker()->seen; });
    ASSERT_GE(seen.size(), 150u);

    const float expectedStep = kTurnRate / 60;  // radians a frame
    float worstOffPath = 0, worstTurn = 0, largestStep = 0;
    int stalls = 0, backwards = 0, jumps = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Vector3& p = seen[i].position;
        float a = AngleOnCircle(p);
        worstOffPath = std::max({worstOffPath, std::fabs(std::hypot(p.x, p.z) - kRadius), std::fabs(p.y - 1.5f)});
        // Facing along the path at the point where it is shown: position and rotation come from the same pose.
        worstTurn = std::max(worstTurn, Quaternion::Angle(seen[i].rotation, Quaternion::Euler(0, -a * kDegrees, 0)));
        if (i == 0) continue;
        float step = std::remainder(a - AngleOnCircle(seen[i - 1].position), 6.28318531f);
        largestStep = std::max(largestStep, step);
        if (step < 0) ++backwards;
        else if (step < 0.2f * expectedStep) ++stalls;
        else if (step > 3 * expectedStep) ++jumps;
    }
    std::printf("%zu frames: off the path at most %.2f mm, turned off at most %.3f degrees, largest step %.1f times a "
                "frame's walk, %d stalls, %d jumps\n",
                seen.size(), worstOffPath * 1000, worstTurn, largestStep / expectedStep, stalls, jumps);
    // Chords between poses a tick apart leave the circle by under a millimetre; the grid adds half of one.
    EXPECT_LT(worstOffPath, 0.002f);
    EXPECT_LT(worstTurn, 1.0f);
    EXPECT_EQ(backwards, 0);
    // Packets still cross real time between the peers' frames: now and then one comes a frame late.
    EXPECT_LE(stalls + jumps, static_cast<int>(seen.size()) / 20);
}

// Each driver numbers its poses from where its own count stands; the count of the driver before means nothing for
// the next one, however long that one drove.
TEST(NetTransformTest, ANewDriverIsFollowedAtOnceHoweverLongTheLastOneDrove) {
    PeerGroup g(2, WalkerSetup());
    ASSERT_TRUE(g.Start());
    g.SetLockstep(true);  // "at once" is counted in frames of every peer
    uint64_t id = g.Get(0, [] {
        return NetworkManager::Singleton->SpawnFromTemplate("Test/OwnedMover", {}, Quaternion::identity, kOwner)
            ->NetworkObjectId();
    });
    auto car = [&] { return NetworkManager::Singleton->FindSpawned(id); };
    ASSERT_TRUE(g.WaitUntil([&](int) { return car() && car()->OwnerClientId() == static_cast<uint64_t>(kOwner); }));
    for (int frame = 0; frame < 150; ++frame)  // two and a half seconds of driving, some 50 poses
        g.RunOn(kOwner, [&] { car()->transform()->SetPosition({0.02f * static_cast<float>(frame), 0, 0}); });
    ASSERT_TRUE(g.WaitUntil([&](int) { return car()->transform()->position().x > 2.9f; }));

    const struct {
        int driver;
        Vector3 to;
    } handovers[] = {{kWatcher, {0, 0, -20}}, {PeerGroup::kHost, {0, 0, 30}}, {kOwner, {5, 0, 5}}};
    int lastDriver = kOwner;
    for (const auto& h : handovers) {
        SCOPED_TRACE(testing::Message() << "peer " << h.driver << " takes the wheel");
        // The last driver's final pose is on its way and may be relayed after the handover.
        g.RunOn(lastDriver, [&] { car()->transform()->SetPosition(car()->transform()->position() + Vector3(0, 1, 0)); });
        g.Frames(3);
        g.RunOn(0, [&] { car()->ChangeOwnership(static_cast<uint64_t>(h.driver)); });
        lastDriver = h.driver;
        ASSERT_TRUE(g.WaitUntil([&](int p) { return p != h.driver || car()->IsOwner(); }));
        g.RunOn(h.driver, [&] { car()->transform()->SetPosition(h.to); });
        g.Frames(30);  // half a second: ten ticks
        for (int p = 0; p < 3; ++p)
            EXPECT_LT(g.Get(p, [&] { return Vector3::Distance(car()->transform()->position(), h.to); }), 0.001f)
                << "peer " << p;
    }
}

// More poses in a tick than one datagram holds go in several packets, none of them lost for the size.
TEST(NetTransformTest, ATickOfMorePosesThanADatagramHoldsArrivesWhole) {
    PeerGroup g(1, WalkerSetup());
    ASSERT_TRUE(g.Start());
    constexpr int kMovers = 150;  // some 13 bytes each: about 2 KB a tick
    std::vector<uint64_t> ids = g.Get(0, [] {
        std::vector<uint64_t> out;
        for (int i = 0; i < kMovers; ++i)
            out.push_back(NetworkManager::Singleton->SpawnFromTemplate("Test/Mover", {}, Quaternion::identity)
                              ->NetworkObjectId());
        return out;
    });
    auto target = [](int i) { return Vector3(static_cast<float>(i), 2.5f, -0.125f * static_cast<float>(i)); };
    ASSERT_TRUE(g.WaitUntil([&](int) { return NetworkManager::Singleton->FindSpawned(ids.back()) != nullptr; }));
    g.RunOn(0, [&] {
        for (int i = 0; i < kMovers; ++i)
            g.Manager(0).FindSpawned(ids[i])->transform()->SetPositionAndRotation(target(i), Quaternion::Euler(10, 0, 0));
    });
    EXPECT_TRUE(g.WaitUntil([&](int p) {
        for (int i = 0; i < kMovers; ++i)
            if (g.Manager(p).FindSpawned(ids[i])->transform()->position() != target(i)) return false;
        return true;
    }));
}

}  // namespace
