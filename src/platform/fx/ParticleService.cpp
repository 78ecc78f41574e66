/*
 * Keeps a list of references to particle systems and steps the active ones on each Render call.
 * Systems join and leave through Add and Remove, and the list order is the order of stepping and
 * of the Systems result.
 */
#include "platform/fx/ParticleService.h"

#include <algorithm>

#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

// The comma expression registers the installer during static initialisation and yields true for
// the variable.
static const bool registered = (Engine::RegisterServiceInstaller(700, "particles", [](Engine& e) {
                                    e.AddService(std::make_unique<ParticleService>());
                                }),
                                true);

void ParticleService::Add(ParticleSystem* system) {
    // A second entry would step the system twice per frame.
    for (auto& s : systems)
        if (s.get() == system) return;
    systems.emplace_back(system);
}

void ParticleService::Remove(ParticleSystem* system) {
    systems.erase(std::remove_if(systems.begin(), systems.end(),
                                 [system](const Ref<ParticleSystem>& s) { return !s || s.get() == system; }),
                  systems.end());
}

std::vector<ParticleSystem*> ParticleService::Systems() const {
    std::vector<ParticleSystem*> out;
    for (auto& s : systems)
        if (ParticleSystem* ps = s.get(); ps && ps->isActiveAndEnabled()) out.push_back(ps);
    return out;
}

void ParticleService::Render() {
    // A stop action may disable or destroy a system mid-walk: step a copy.
    auto snapshot = systems;
    for (auto& s : snapshot)
        if (ParticleSystem* ps = s.get(); ps && ps->isActiveAndEnabled()) ps->Simulate(Time::deltaTime);
    // Purges empty references after the walk, including those emptied by it.
    systems.erase(std::remove_if(systems.begin(), systems.end(), [](const Ref<ParticleSystem>& s) { return !s; }),
                  systems.end());
}
