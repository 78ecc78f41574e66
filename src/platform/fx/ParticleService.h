// Steps every enabled particle system once per frame, after LateUpdate and before the renderer draws them.
#pragma once

#include <vector>

#include "platform/scene/EngineService.h"
#include "platform/scene/Ref.h"

class ParticleSystem;

class ParticleService final : public EngineService {
public:
    void Add(ParticleSystem* system);
    void Remove(ParticleSystem* system);
    // Enabled systems in the order they were enabled; the renderer draws their particles.
    std::vector<ParticleSystem*> Systems() const;

    void Render() override;

private:
    std::vector<Ref<ParticleSystem>> systems;
};
