#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/content/Resources.h"
#include "platform/core/Quaternion.h"
#include "platform/fx/ParticleSystem.h"
#include "structures/Fire.h"
#include "support/EngineFixture.h"

namespace {

enum class Lifetime {
    OneShot,  // plays once, then removes itself
    Pooled,   // plays once when its pool plays it, then waits to be played again
    Looping,  // emits until stopped
};

// Where the particles go, seen a moment after the start.
enum class Heading {
    Any,      // all round: bursts, puffs
    Forward,  // along the effect's forward axis: sprays, streams, flashes
    Up,       // rising whatever the effect's rotation: fire
};

struct EffectCase {
    const char* path;
    const char* rootName;  // what the effect pool looks effects up by
    Lifetime lifetime;
    bool removedAfterStop;  // looping effects that clean up once stopped and played out
    Heading heading;
    float probeSeconds;  // when to look at the heading
};

const EffectCase kEffects[] = {
    {"Effects/Debris", "Debris", Lifetime::Pooled, false, Heading::Any, 0},
    {"DebrisHQ", "DebrisHQ", Lifetime::OneShot, false, Heading::Any, 0},
    {"Blood", "Blood", Lifetime::OneShot, false, Heading::Forward, 0.04f},
    {"Effects/Explosion", "Explosion", Lifetime::OneShot, false, Heading::Any, 0},
    {"Effects/MuzzleFlash", "MuzzleFlash", Lifetime::OneShot, false, Heading::Forward, 0.04f},
    {"Effects/Tracer", "Tracer", Lifetime::OneShot, false, Heading::Forward, 0.04f},
    {"Effects/Fire", "Fire", Lifetime::Looping, false, Heading::Up, 1.0f},
    {"Effects/SmokeTrail", "SmokeTrail", Lifetime::Looping, true, Heading::Any, 0},
    {"Effects/Flames", "Flames", Lifetime::Looping, false, Heading::Forward, 0.3f},
};

class EffectTemplatesTest : public EngineTest {
protected:
    static constexpr float kFrame = 0.02f;

    static int LiveParticles(const SceneObject* effect) {
        int n = 0;
        for (auto* ps : effect->GetComponentsInChildren<ParticleSystem>()) n += ps->particleCount();
        return n;
    }

    struct Run {
        int peak = 0;             // most particles alive at once
        float lastRemaining = 0;  // longest life left to a particle in the last frame the effect existed
    };

    Run Watch(const Ref<SceneObject>& effect, float seconds) {
        Run r;
        for (float t = 0; t < seconds; t += kFrame) {
            env.Frame(kFrame);
            if (!effect) break;
            r.peak = std::max(r.peak, LiveParticles(effect.get()));
            r.lastRemaining = 0;
            for (auto* ps : effect->GetComponentsInChildren<ParticleSystem>())
                for (const Particle& p : ps->Particles())
                    r.lastRemaining = std::max(r.lastRemaining, p.lifetime - p.age);
        }
        return r;
    }
};

TEST_F(EffectTemplatesTest, EveryEffectLoadsEmitsAndEndsTheWayItsUseNeeds) {
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(c.path);
        log().Clear();
        auto tpl = Resources::Load(c.path);
        ASSERT_TRUE(tpl && tpl->Root());
        EXPECT_EQ(tpl->Root()->name, c.rootName);

        // Turned sideways, so that "forward" and "up" differ.
        const Vector3 origin(1, 2, 3);
        const Quaternion rotation = Quaternion::Euler(0, 90, 0);
        SceneObject* fx = Instantiate(*tpl, origin, rotation);
        ASSERT_NE(fx, nullptr);
        // Only the particles are looked at here: a fire with nothing to burn would go out by itself.
        if (auto* logic = fx->GetComponent<Fire>()) Destroy(logic);
        Ref<SceneObject> ref = fx;
        Ref<ParticleSystem> ps = fx->GetComponent<ParticleSystem>();
        ASSERT_TRUE(ps) << "the root carries the system callers play and stop";
        if (!ps->playOnAwake) ps->Play();  // pooled effects wait for the pool to place and play them

        if (c.heading != Heading::Any) {
            Watch(ref, c.probeSeconds);
            ASSERT_TRUE(ref);
            Vector3 drift = Vector3::zero;
            for (auto* sys : fx->GetComponentsInChildren<ParticleSystem>())
                for (const Particle& p : sys->Particles()) drift += p.position - origin;
            ASSERT_GT(drift.sqrMagnitude(), 0.0f);
            Vector3 expected = c.heading == Heading::Up ? Vector3::up : rotation * Vector3::forward;
            EXPECT_GT(Vector3::Dot(drift.normalized(), expected), 0.7f) << "particles drift the wrong way";
        }

        switch (c.lifetime) {
            case Lifetime::OneShot: {
                Run r = Watch(ref, 6);
                EXPECT_GT(r.peak, 0);
                EXPECT_FALSE(ref) << "a one-shot removes itself";
                EXPECT_LE(r.lastRemaining, kFrame * 1.01f) << "removed before its particles played out";
                break;
            }
            case Lifetime::Pooled: {
                Run r = Watch(ref, 6);
                EXPECT_GT(r.peak, 0);
                ASSERT_TRUE(ref) << "the pool keeps its copies";
                EXPECT_FALSE(ps->IsAlive());
                ps->Play();
                EXPECT_GT(Watch(ref, 0.1f).peak, 0) << "plays again";
                break;
            }
            case Lifetime::Looping: {
                Watch(ref, 6);
                ASSERT_TRUE(ref);
                // Every root particle lives under 2.5 s, so these were emitted late in the run.
                EXPECT_TRUE(ps->isEmitting());
                EXPECT_GT(ps->particleCount(), 0);
                ps->Stop();
                Run r = Watch(ref, 6);
                if (c.removedAfterStop) {
                    EXPECT_FALSE(ref) << "removes itself once stopped and played out";
                    EXPECT_LE(r.lastRemaining, kFrame * 1.01f);
                } else {
                    ASSERT_TRUE(ref) << "its owner decides when it goes";
                    EXPECT_EQ(LiveParticles(ref.get()), 0);
                    EXPECT_FALSE(ps->IsAlive());
                }
                break;
            }
        }
        for (const LogLine& line : log().Lines())
            EXPECT_EQ(line.level, LogLevel::Info) << line.text;
        if (ref) Destroy(ref.get());
        env.Frame(kFrame);
    }
}

TEST_F(EffectTemplatesTest, ATrailWhoseEmissionIsSwitchedOffLetsItsPuffsFade) {
    auto tpl = Resources::Load("Effects/SmokeTrail");
    ASSERT_TRUE(tpl);
    SceneObject* trail = Instantiate(*tpl, Vector3::zero, Quaternion::identity);
    Ref<SceneObject> ref = trail;
    auto* ps = trail->GetComponent<ParticleSystem>();
    // A rocket in flight: the trail moves and leaves puffs spread along its path.
    for (int i = 0; i < 50; ++i) {
        trail->transform()->SetPosition(Vector3(0, 0, 0.5f * static_cast<float>(i)));
        env.Frame(0.02f);
    }
    int flying = ps->particleCount();
    EXPECT_GT(flying, 20);
    float spread = 0;
    for (const Particle& p : ps->Particles()) spread = std::max(spread, 24.5f - p.position.z);
    EXPECT_GT(spread, 10.0f) << "puffs stay where they were left";

    ps->emissionEnabled = false;
    env.Frame(0.02f);
    EXPECT_LE(ps->particleCount(), flying);
    Watch(ref, 3);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ps->particleCount(), 0);
    ps->emissionEnabled = true;
    Watch(ref, 0.5f);
    EXPECT_GT(ps->particleCount(), 0) << "switching emission back on resumes the trail";
}

}  // namespace
