/*
 * The tests drive one particle system through simulated frames and check how many particles live,
 * where they are and when the effect ends. The fixture starts from a halted system with fixed
 * values, and each test changes what it needs before it plays or emits. Expected counts follow
 * from rate, lifetime and elapsed time, with a small tolerance where a frame border can shift one
 * particle. The later tests cover the service's list of active systems and loading the fields from
 * scene JSON.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fx/ParticleService.h"
#include "platform/fx/ParticleSystem.h"
#include "support/EngineFixture.h"

namespace {

class ParticleSystemTest : public EngineTest {
protected:
    ParticleSystem* ps = nullptr;
    void SetUp() override {
        auto* o = CreateObject("Effect");
        ps = o->AddComponent<ParticleSystem>();  // plays on awake with the defaults
        // Adding the component has already started it with the defaults, so it is halted before
        // the test values go in.
        ps->Stop(true, true);
        ps->rateOverTime = 20;
        // Ranges are a minimum and a maximum; equal ends make the value fixed, which the expected
        // counts rely on.
        ps->startLifetime = {1, 1};
        ps->startSpeed = {0, 0};
        ps->randomSeed = 7;
    }
};

TEST_F(ParticleSystemTest, CountFollowsEmissionAndStop) {
    ps->Play();
    env.RunFor(2, 0.05f);
    // At 20 particles a second, each living 1 s, births and deaths balance at about 20.
    EXPECT_NEAR(ps->particleCount(), 20, 1);
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_TRUE(ps->isEmitting());

    // Emission switched off: no new particles, the live ones play out, the system stays alive until then.
    ps->emissionEnabled = false;
    env.RunFor(0.5f, 0.05f);
    // Half a second later the older half of the 20 has expired. The next 0.55 s bring the total to
    // 1.05 s, just past the lifetime of the youngest.
    EXPECT_NEAR(ps->particleCount(), 10, 1);
    EXPECT_TRUE(ps->IsAlive());
    env.RunFor(0.55f, 0.05f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());

    // The system was never stopped, so emission resumes without another Play.
    ps->emissionEnabled = true;
    env.RunFor(1, 0.05f);
    EXPECT_GT(ps->particleCount(), 15);
    // A plain Stop ends playing at once but lets the live particles run out, so IsAlive stays true
    // for up to one lifetime.
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_TRUE(ps->IsAlive());
    env.RunFor(1.05f, 0.05f);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleSystemTest, BurstsStopAtTheCapAndRepeatEachLoop) {
    struct Case {
        const char* name;
        bool looping;
        int maxParticles;
        float runFor;
        int expected;
    };
    // The looping case runs 0.95 s with a cycle of 0.5 s, so the next burst, at 1.0, is not
    // reached. A lifetime of 1.2 s keeps both bursts alive: 2 × 30 = 60.
    const Case cases[] = {
        {"burst at start", false, 1000, 0.1f, 30},
        {"burst capped", false, 12, 0.1f, 12},
        {"looping burst every cycle", true, 1000, 0.95f, 60},  // bursts at 0 and 0.5; the first 30 still alive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Particles from the previous case would otherwise be added to this one's count.
        ps->Stop(true, true);
        ps->rateOverTime = 0;
        ps->duration = 0.5f;
        ps->looping = c.looping;
        ps->maxParticles = c.maxParticles;
        ps->startLifetime = {1.2f, 1.2f};
        ps->bursts = {{0, 30}};
        ps->Play();
        env.RunFor(c.runFor, 0.05f);
        EXPECT_EQ(ps->particleCount(), c.expected);
    }
}

TEST_F(ParticleSystemTest, FinishedEffectRemovesItself) {
    ps->Stop(true, true);
    ps->looping = false;
    ps->duration = 0.2f;
    ps->rateOverTime = 0;
    ps->bursts = {{0, 5}};
    ps->startLifetime = {0.5f, 0.5f};
    ps->stopAction = ParticleStopAction::Destroy;
    // The reference is taken while the object exists and turns false once it is destroyed. From
    // then on ps must not be used, so the last check goes through effect alone.
    Ref<SceneObject> effect = ps->gameObject();
    ps->Play();
    // At 0.3 s the 0.2 s duration is over but the burst lives until 0.5 s; at 0.6 s it is gone and
    // the stop action has run.
    env.RunFor(0.3f, 0.05f);
    EXPECT_TRUE(ps->isPlaying());  // emission over, particles still alive
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_TRUE(effect);
    env.RunFor(0.3f, 0.05f);
    EXPECT_FALSE(effect);
}

TEST_F(ParticleSystemTest, GravityAndWorldSpaceMotion) {
    ps->rateOverTime = 0;
    ps->gravityModifier = 1;
    ps->shapeRadius = 0;
    ps->startLifetime = {5, 5};
    ps->transform()->SetPosition({0, 10, 0});
    ps->Play();
    ps->Emit(1);
    env.RunFor(1, 0.02f);
    ASSERT_EQ(ps->particleCount(), 1);
    const Particle& p = ps->Particles()[0];
    // Free fall for 1 s from 10 gives 10 - 4.905 = 5.095. Stepping by 0.02 s can differ from the
    // exact formula by about 0.1, hence the wide tolerance.
    EXPECT_NEAR(p.position.y, 10 - 0.5f * 9.81f, 0.2f);
    // World space: moving the emitter leaves its particles where they are.
    ps->transform()->SetPosition({50, 10, 0});
    env.Frame(0.02f);
    EXPECT_NEAR(ps->Particles()[0].position.x, 0, 1e-4f);
    // Local space: they travel with it.
    ps->Clear();
    ps->simulationSpace = ParticleSimulationSpace::Local;
    ps->gravityModifier = 0;
    // The particle is emitted with the emitter at x = 50 and read after the move to -20. Its
    // reported position is in world coordinates even in local space.
    ps->Emit(1);
    ps->transform()->SetPosition({-20, 10, 0});
    env.Frame(0.02f);
    EXPECT_NEAR(ps->Particles()[0].position.x, -20, 1e-3f);
}

TEST_F(ParticleSystemTest, ShapesPlaceAndAimParticles) {
    ps->rateOverTime = 0;
    ps->transform()->SetPosition({1, 2, 3});
    ps->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // forward is +x

    ps->shape = ParticleShape::Sphere;
    ps->shapeRadius = 2;
    ps->startSpeed = {1, 1};
    // The particles are read straight after Emit with no frame between, so they are still where
    // the shape put them.
    ps->Emit(200);
    for (const Particle& p : ps->Particles()) {
        Vector3 offset = p.position - Vector3(1, 2, 3);
        EXPECT_LE(offset.magnitude(), 2.0001f);
        EXPECT_NEAR(p.velocity.magnitude(), 1, 1e-4f);
    }

    ps->Clear();
    ps->shape = ParticleShape::Cone;
    ps->coneAngle = 10;
    ps->shapeRadius = 0;
    ps->startSize = {0.5f, 1.5f};
    ps->Emit(200);
    // The start values lie outside the size range on the far sides, so the first particle replaces
    // both.
    float minSize = 10, maxSize = 0;
    for (const Particle& p : ps->Particles()) {
        // The angle is measured from the axis to the edge, so 10 allows 10 degrees on every side
        // of +x.
        EXPECT_LE(Vector3::Angle(p.velocity, Vector3::right), 10.01f);
        minSize = std::min(minSize, p.size);
        maxSize = std::max(maxSize, p.size);
    }
    EXPECT_GE(minSize, 0.5f);
    EXPECT_LE(maxSize, 1.5f);
    EXPECT_GT(maxSize - minSize, 0.5f);  // the range is used, not one value
}

TEST_F(ParticleSystemTest, ServiceListsOnlyActiveSystemsAndPlaysOnActivation) {
    auto* service = engine().GetService<ParticleService>();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->Systems().size(), 1u);
    ps->gameObject()->SetActive(false);
    EXPECT_TRUE(service->Systems().empty());
    // A pooled effect is activated (playing on awake), then placed: its first burst appears where it was put.
    ps->Stop(true, true);
    ps->bursts = {{0, 10}};
    ps->shapeRadius = 0;
    // Switching the object off and on again starts play with the new burst already set.
    ps->gameObject()->SetActive(false);
    ps->gameObject()->SetActive(true);
    EXPECT_TRUE(ps->isPlaying());
    ps->transform()->SetPosition({7, 0, 0});
    env.Frame(0.01f);
    // The fixture's rate of 20 a second is still on and may add to the burst, so 10 is a lower
    // bound.
    ASSERT_GE(ps->particleCount(), 10);
    EXPECT_NEAR(ps->Particles()[0].position.x, 7, 1e-4f);
    env.RunFor(0.5f, 0.05f);
    EXPECT_GT(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, FieldsLoadFromContent) {
    // In the JSON library's brace lists, a list made only of pairs that begin with a string
    // becomes an object and other lists become arrays. The extra braces thus make "objects" and
    // "components" arrays, and "bursts" an array holding one pair of time and count.
    nlohmann::json doc = {{"objects",
                           {{{"name", "Debris"},
                             {"components",
                              {{{"type", "ParticleSystem"}, {"looping", false}, {"rateOverTime", 0}, {"bursts", {{0, 7}}},
                                {"shape", 0}, {"stopAction", 2}, {"startSize", {0.1, 0.2}}, {"startColor", "#FF8000"},
                                {"simulationSpace", 1}, {"maxParticles", 50}}}}}}}};
    ASSERT_TRUE(env.LoadSceneJson(doc));
    auto* debris = engine().Find("Debris")->GetComponent<ParticleSystem>();
    env.Frame(0.01f);
    EXPECT_EQ(debris->shape, ParticleShape::Sphere);
    EXPECT_EQ(debris->stopAction, ParticleStopAction::Destroy);
    EXPECT_EQ(debris->maxParticles, 50);
    EXPECT_EQ(debris->particleCount(), 7);  // played on awake, burst at once
    // The green part of #FF8000 is hex 80, or 128 of 255.
    EXPECT_FLOAT_EQ(debris->Particles()[0].color.g, 128.0f / 255.0f);
}

}  // namespace
