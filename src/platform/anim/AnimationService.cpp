#include "platform/anim/AnimationService.h"

#include <algorithm>

#include "platform/anim/Animator.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

static const bool registered = (Engine::RegisterServiceInstaller(500, "animation", [](Engine& e) {
                                    e.AddService(std::make_unique<AnimationService>());
                                }),
                                true);

AnimationService::AnimationService() : lastTime(Time::timeAsDouble) {}

void AnimationService::Add(Animator* animator) {
    for (auto& a : animators)
        if (a.get() == animator) return;
    animators.emplace_back(animator);
}

void AnimationService::Remove(Animator* animator) {
    animators.erase(std::remove_if(animators.begin(), animators.end(),
                                   [animator](const Ref<Animator>& a) { return !a || a.get() == animator; }),
                    animators.end());
}

void AnimationService::BeginFrame() {
    // Time has already moved to this frame when the hooks run; the step is what passed since the last frame.
    double now = Time::timeAsDouble;
    float dt = static_cast<float>(std::max(0.0, now - lastTime));
    lastTime = now;
    // Events may create or destroy animators: walk a copy.
    auto snapshot = animators;
    for (auto& a : snapshot)
        if (Animator* anim = a.get(); anim && anim->isActiveAndEnabled()) anim->Advance(dt);
    animators.erase(std::remove_if(animators.begin(), animators.end(), [](const Ref<Animator>& a) { return !a; }),
                    animators.end());
}
