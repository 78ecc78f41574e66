// Advances every enabled animator once per frame, at the frame's start, by the frame's scaled time.
#pragma once

#include <vector>

#include "platform/scene/EngineService.h"
#include "platform/scene/Ref.h"

class Animator;

class AnimationService final : public EngineService {
public:
    AnimationService();

    void Add(Animator* animator);
    void Remove(Animator* animator);
    size_t Count() const { return animators.size(); }

    void BeginFrame() override;

private:
    std::vector<Ref<Animator>> animators;
    double lastTime = 0;
};
