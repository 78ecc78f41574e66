// Copies of particle effects made when the map starts and handed out in turn, so nothing is created during play.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/content/Template.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Behaviour.h"

class EffectPool final : public Behaviour {
public:
    static thread_local Ref<EffectPool> instance;

    int effectBudget = 5;                             // copies of each effect ("DebrisHQ": twenty times as many)
    std::vector<std::shared_ptr<Template>> effects;   // each known by its root object's name

    // The next copy of the effect named `fx`, made active; the caller places and plays it. None, with a
    // warning, when no template has that name.
    ParticleSystem* getEffect(const std::string& fx);

private:
    void Awake() override;
    void OnDestroy() override;

    std::vector<std::vector<Ref<ParticleSystem>>> pools;  // one per template, next to hand out first
};
