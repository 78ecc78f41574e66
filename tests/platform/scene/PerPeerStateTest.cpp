/*
 * Runs two engines at the same time, one per thread, and checks that neither sees the other's
 * objects, clock, random stream or preferences. Both threads run the same lambda with different
 * frame lengths and frame counts but the same seed, and a barrier keeps their rounds together.
 * Each fills its own PeerResult, which the main thread reads after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "platform/core/Random.h"
#include "platform/prefs/Preferences.h"
#include "support/EngineFixture.h"
#include "support/Recorder.h"

namespace {

struct PeerResult {
    std::string foundName;
    int64_t frames = 0;
    float time = 0;
    std::vector<int> draws;
    int pref = 0;
    size_t objects = 0;
};

// Two peers step in lock-step on their own threads; each must see only its own engine, clock,
// random stream, preferences and objects.
TEST(PerPeerStateTest, TwoEnginesOnTwoThreadsDoNotSeeEachOther) {
    std::barrier sync(2);
    auto peer = [&](const std::string& name, float dt, int frames, uint32_t seed, PeerResult& out) {
        HeadlessEngine env(seed);
        Preferences prefs;
        Preferences::SetCurrent(&prefs);
        CreateObject(name)->AddComponent<Recorder>();
        for (int i = 0; i < 5; ++i) {
            // Both threads must arrive equally often, five times here and once after the loop, or
            // the other one would wait forever.
            sync.arrive_and_wait();
            env.Frames(frames, dt);
            Preferences::Current().SetInt("frames", Preferences::Current().GetInt("frames") + frames);
            // With a shared stream the two threads would take numbers from each other and their
            // lists would differ.
            out.draws.push_back(Random::Range(0, 1000000));
        }
        sync.arrive_and_wait();
        SceneObject* other = env.engine().Find(name == "Host" ? "Client" : "Host");
        out.foundName = other ? other->name : "";
        out.frames = Time::frameCount;
        out.time = Time::time;
        out.pref = Preferences::Current().GetInt("frames");
        out.objects = env.engine().LiveObjectCount();
        // prefs is a local, so the current pointer is cleared before the object it points to is
        // gone.
        Preferences::SetCurrent(nullptr);
    };
    PeerResult host, client;
    // std::ref is needed because std::thread copies its arguments, and the lambda takes the result
    // by reference. The clocks should end at 5 * 1 * 0.02 = 0.1 s here and 5 * 3 * 0.05 = 0.75 s
    // for the client.
    std::thread a(peer, "Host", 0.02f, 1, 7u, std::ref(host));
    std::thread b(peer, "Client", 0.05f, 3, 7u, std::ref(client));
    a.join();
    b.join();

    EXPECT_EQ(host.foundName, "");
    EXPECT_EQ(client.foundName, "");
    EXPECT_EQ(host.frames, 5);
    EXPECT_EQ(client.frames, 15);
    EXPECT_NEAR(host.time, 0.1f, 1e-5);
    EXPECT_NEAR(client.time, 0.75f, 1e-5);
    EXPECT_EQ(host.pref, 5);
    EXPECT_EQ(client.pref, 15);
    EXPECT_EQ(host.objects, 1u);
    EXPECT_EQ(client.objects, 1u);
    EXPECT_EQ(host.draws, client.draws) << "same seed, same stream, whatever the other thread draws";
}

}  // namespace
