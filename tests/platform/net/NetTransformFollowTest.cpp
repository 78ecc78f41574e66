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
    };
}

float AngleOnCircle(const Vector3& p) { return std::atan2(p.z, p.x); }

TEST(NetTransformTest, ABodyFollowsItsOwnerSmoothlyThroughTheHost) {
    PeerGroup g(2, WalkerSetup());
    ASSERT_TRUE(g.Start());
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
    // Peers step on their own threads and clocks here, so a frame now and then may find no newer pose.
    EXPECT_LE(stalls + jumps, static_cast<int>(seen.size()) / 20);
}

}  // namespace
