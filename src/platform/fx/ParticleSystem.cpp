/*
 * Simulates particles on the CPU. Play arms a cycle, and each Simulate call ages and moves the
 * live particles, emits new ones by rate and bursts, then checks whether the system has finished.
 * Spawning goes through Emit, which enforces the particle cap, and SpawnOne, which draws from the
 * system's own random state. Enabling registers the system with ParticleService, which drives the
 * steps; disabling or killing it unregisters it. The stop action runs at most once per armed Play,
 * when nothing is playing or alive.
 */
#include "platform/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/fx/ParticleService.h"
#include "platform/scene/Engine.h"

static const auto reg = ComponentType<ParticleSystem>("ParticleSystem")
                            .Field("duration", &ParticleSystem::duration)
                            .Field("looping", &ParticleSystem::looping)
                            .Field("playOnAwake", &ParticleSystem::playOnAwake)
                            .Field("rateOverTime", &ParticleSystem::rateOverTime)
                            .Field("bursts", &ParticleSystem::bursts)
                            .Field("startLifetime", &ParticleSystem::startLifetime)
                            .Field("startSpeed", &ParticleSystem::startSpeed)
                            .Field("startSize", &ParticleSystem::startSize)
                            .Field("startColor", &ParticleSystem::startColor)
                            .Field("startColor2", &ParticleSystem::startColor2)
                            .Field("randomColor", &ParticleSystem::randomColor)
                            .Field("endColor", &ParticleSystem::endColor)
                            .Field("endSize", &ParticleSystem::endSize)
                            .Field("gravityModifier", &ParticleSystem::gravityModifier)
                            .Field("drag", &ParticleSystem::drag)
                            .Field("shape", &ParticleSystem::shape)
                            .Field("shapeRadius", &ParticleSystem::shapeRadius)
                            .Field("coneAngle", &ParticleSystem::coneAngle)
                            .Field("simulationSpace", &ParticleSystem::simulationSpace)
                            .Field("maxParticles", &ParticleSystem::maxParticles)
                            .Field("emissionEnabled", &ParticleSystem::emissionEnabled)
                            .Field("stopAction", &ParticleSystem::stopAction)
                            .Field("randomSeed", &ParticleSystem::randomSeed);

namespace {
thread_local uint64_t seedCounter = 0x9E3779B97F4A7C15ull;
constexpr int kMaxBurstCyclesPerStep = 8;  // a long frame on a short looping cycle fires at most this many rounds

// Replaces NaN and infinity in settings before they can spread into positions and sizes.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

float ParticleSystem::NextFloat() {
    // splitmix64: cheap, and independent of the game's random sequence so effects never shift game draws.
    uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, and dividing by 2^24 - 1 makes both 0 and 1 possible
    // results.
    return static_cast<float>(z >> 40) / static_cast<float>((1u << 24) - 1);
}

float ParticleSystem::RangeOf(const Vector2& r) {
    float a = Finite(r.x, 0), b = Finite(r.y, 0);
    // A reversed range works too: (5, 2) runs from 5 down to 2. A number is drawn even when both
    // ends are equal, so the random sequence advances alike.
    return a + (b - a) * NextFloat();
}

Vector3 ParticleSystem::InsideUnitSphere() {
    // Draws points in a cube until one lies in the ball, which succeeds about 52% of the time. The
    // limit bounds the cost; 16 misses in a row fall back to the centre.
    for (int i = 0; i < 16; ++i) {
        Vector3 v(NextFloat() * 2 - 1, NextFloat() * 2 - 1, NextFloat() * 2 - 1);
        if (v.sqrMagnitude() <= 1) return v;
    }
    return Vector3::zero;
}

void ParticleSystem::Awake() {
    // A non-zero seed repeats the same sequence; 0 takes the next value of a per-thread counter,
    // so systems differ.
    rng = randomSeed ? randomSeed : (seedCounter += 0x632BE59BD9B4E019ull);
}

void ParticleSystem::Register(bool on) {
    Engine* e = Engine::current();
    auto* service = e ? e->GetService<ParticleService>() : nullptr;
    // Repeated calls do nothing, so being disabled and then killed removes the system once.
    // Without a service the flag stays as it was, and a later call can still register.
    if (!service || on == registered) return;
    if (on)
        service->Add(this);
    else
        service->Remove(this);
    registered = on;
}

void ParticleSystem::OnEnable() {
    Register(true);
    if (playOnAwake) {
        // A reused system must not show particles left from its previous use.
        particles.clear();
        Play(false);
    }
}

void ParticleSystem::OnDisable() { Register(false); }
void ParticleSystem::OnKilled() { Register(false); }

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) {
    if (!withChildren) return {this};
    auto all = gameObject()->GetComponentsInChildren<ParticleSystem>();
    // Guarantees that the system itself is acted on even if the search does not return it.
    if (std::find(all.begin(), all.end(), this) == all.end()) all.insert(all.begin(), this);
    return all;
}

void ParticleSystem::Play(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) {
        // Playing an emitting system does not restart its cycle. A one-shot past its duration is
        // no longer emitting, so it restarts even while its last particles live.
        if (ps->isEmitting()) continue;
        ps->playing = true;
        ps->stopActionPending = true;
        ps->cycleTime = 0;
        ps->emitCarry = 0;
        // Bursts at time 0 go out at the next step, so that code placing a pooled effect after activating it
        // (which plays it on awake) gets them where it put it.
        ps->startPending = true;
    }
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    for (ParticleSystem* ps : Family(withChildren)) {
        // The stop action stays pending and runs in a later Simulate, once no particles remain,
        // even when they are cleared here.
        ps->playing = false;
        if (clear) ps->particles.clear();
    }
}

void ParticleSystem::Clear(bool withChildren) {
    for (ParticleSystem* ps : Family(withChildren)) ps->particles.clear();
}

bool ParticleSystem::isEmitting() const {
    return playing && emissionEnabled && (looping || cycleTime < duration);
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    if (isEmitting() || !particles.empty()) return true;
    if (!withChildren) return false;
    for (auto* ps : gameObject()->GetComponentsInChildren<ParticleSystem>())
        if (ps != this && (ps->isEmitting() || ps->particleCount() > 0)) return true;
    return false;
}

void ParticleSystem::Emit(int count) {
    int cap = std::clamp(maxParticles, 0, kMaxParticlesCap);
    // Particles over the cap are dropped, not postponed: with 990 alive and a cap of 1000,
    // Emit(50) adds 10.
    for (int i = 0; i < count && static_cast<int>(particles.size()) < cap; ++i) SpawnOne();
}

void ParticleSystem::SpawnOne() {
    Transform* t = transform();
    Vector3 s = t->lossyScale();
    // One factor stands in for a possibly uneven scale; absolute values keep mirrored axes from
    // cancelling out, so (2, 2, -2) gives 2.
    float scale = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 3.0f;
    float radius = std::max(0.0f, Finite(shapeRadius, 0));
    Vector3 localPos, localDir;
    if (shape == ParticleShape::Sphere) {
        Vector3 p = InsideUnitSphere();
        localPos = p * radius;
        // A point at the centre has no direction of its own, so it goes up.
        localDir = p.sqrMagnitude() > 1e-8f ? p.normalized() : Vector3::up;
    } else {
        // The square root spreads points evenly over the disc; without it they would crowd the
        // centre. A draw of 0.5 gives r = 0.707, which halves the area.
        float r = std::sqrt(NextFloat()), phi = NextFloat() * 2 * Mathf::PI;
        localPos = Vector3(std::cos(phi) * r, std::sin(phi) * r, 0) * radius;
        float maxAngle = std::clamp(Finite(coneAngle, 0), 0.0f, 180.0f) * Mathf::Deg2Rad;
        // Drawing the cosine evenly gives equal density over the cone's solid angle. At 25 degrees
        // it runs from 1, on the axis, to about 0.906 at the rim.
        float cosTheta = 1 - NextFloat() * (1 - std::cos(maxAngle));
        float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
        float psi = NextFloat() * 2 * Mathf::PI;
        localDir = Vector3(sinTheta * std::cos(psi), sinTheta * std::sin(psi), cosTheta);
    }
    Particle p;
    float speed = RangeOf(startSpeed);
    // The minimum keeps the later age / lifetime division away from zero.
    p.lifetime = std::max(1e-3f, RangeOf(startLifetime));
    p.startSize = std::max(0.0f, RangeOf(startSize)) * scale;
    p.size = p.startSize;
    p.startColor = randomColor ? Color::LerpUnclamped(startColor, startColor2, NextFloat()) : startColor;
    p.color = p.startColor;
    if (simulationSpace == ParticleSimulationSpace::World) {
        p.position = t->TransformPoint(localPos);
        // Rotation carries no scale, so the speed takes it here. In local space the velocity stays
        // in the system's own units.
        p.velocity = t->rotation() * localDir * (speed * scale);
    } else {
        p.localPosition = localPos;
        p.velocity = localDir * speed;
        p.position = t->TransformPoint(localPos);
    }
    particles.push_back(p);
}

// Bursts whose time lies in (from, to] of the current cycle.
void ParticleSystem::EmitBurstsBetween(float from, float to) {
    if (!emissionEnabled) return;
    for (const Vector2& b : bursts) {
        if (!std::isfinite(b.x) || !std::isfinite(b.y)) continue;
        // The open lower end makes a burst on a step boundary fire once, not in both steps. The
        // count is clamped before rounding so that it fits an int.
        if (b.x > from && b.x <= to) Emit(static_cast<int>(std::lround(std::clamp(b.y, 0.0f, 1e6f))));
    }
}

void ParticleSystem::RunStopAction() {
    switch (stopAction) {
        case ParticleStopAction::None: break;
        case ParticleStopAction::Disable: gameObject()->SetActive(false); break;
        case ParticleStopAction::Destroy: ::Destroy(gameObject()); break;
    }
}

void ParticleSystem::Simulate(float dt) {
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    if (!playing && particles.empty()) return FinishIfStopped();
    if (!playing) startPending = false;

    // Age and move what is alive.
    Transform* t = transform();
    Vector3 gravity(0, -kGravity * Finite(gravityModifier, 0), 0);
    bool local = simulationSpace == ParticleSimulationSpace::Local;
    // Local velocities are in the system's axes, so world-down gravity is turned into them.
    if (local) gravity = Quaternion::Inverse(t->rotation()) * gravity;
    // Drag 2 over 0.1 s keeps 0.8 of the velocity. The lower clamp stops a long step from
    // reversing it.
    float damping = std::clamp(1 - Finite(drag, 0) * dt, 0.0f, 1.0f);
    float endMul = Finite(endSize, 1);
    size_t kept = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
        Particle p = particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity = (p.velocity + gravity * dt) * damping;
        float f = p.age / p.lifetime;
        if (local) {
            p.localPosition += p.velocity * dt;
            p.position = t->TransformPoint(p.localPosition);
        } else {
            p.position += p.velocity * dt;
        }
        p.size = p.startSize * Mathf::LerpUnclamped(1, endMul, f);
        p.color = p.startColor * Color::LerpUnclamped(Color::white, endColor, f);
        // Survivors are packed to the front in order; kept never exceeds i, so no unread particle
        // is overwritten.
        particles[kept++] = p;
    }
    // Emission follows the movement, so new particles keep age 0 and their spawn position until
    // the next step.
    particles.resize(kept);

    // Emit.
    if (playing && startPending) {
        startPending = false;
        // Starting at -1 brings time 0 into the half-open range.
        EmitBurstsBetween(-1, 0);
    }
    if (playing) {
        float cycle = std::max(1e-3f, Finite(duration, 1));
        float t0 = cycleTime, t1 = cycleTime + dt;
        // A one-shot emits only up to its end: with duration 5, a 0.3 s step from 4.9 counts as
        // 0.1 s.
        float emitEnd = looping ? t1 : std::min(t1, cycle);
        if (emissionEnabled && emitEnd > t0) {
            // The fraction carries over, so the rate holds at any frame rate. At 10 per second, a
            // 0.25 s step gives 2.5: 2 are emitted and 0.5 is kept, and the next step emits 3.
            emitCarry += std::max(0.0f, Finite(rateOverTime, 0)) * (emitEnd - t0);
            int n = static_cast<int>(std::floor(emitCarry));
            emitCarry -= static_cast<float>(n);
            Emit(n);
        }
        if (looping) {
            float from = t0, to = t1;
            // With a cycle of 1, going from 0.8 by 1.5 gives 2.3. The rounds fire (0.8, 1], time
            // 0, (0, 1] and time 0 again, leaving (0, 0.3] for the call after the loop.
            for (int c = 0; c < kMaxBurstCyclesPerStep && to > cycle; ++c) {
                EmitBurstsBetween(from, cycle);
                to -= cycle;
                EmitBurstsBetween(-1, 0);  // the next cycle's bursts at its start
                from = 0;
            }
            // Past the round limit the remaining whole cycles are skipped for bursts, though rate
            // emission has already covered the full step.
            if (to > cycle) to = std::fmod(to, cycle);
            EmitBurstsBetween(from, to);
            cycleTime = to;
        } else {
            EmitBurstsBetween(t0, std::min(t1, cycle));
            cycleTime = std::min(t1, cycle);
            // A finished one-shot counts as playing until its last particle dies; only then can
            // the stop action run.
            if (cycleTime >= cycle && particles.empty()) playing = false;
        }
    }
    FinishIfStopped();
}

void ParticleSystem::FinishIfStopped() {
    if (playing || !particles.empty() || !stopActionPending) return;
    // Cleared before the action, so that a Play started by the action can arm it again.
    stopActionPending = false;
    RunStopAction();
}
