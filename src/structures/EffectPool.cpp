/*
 * Fills one pool of inactive copies per template in Awake and rotates through them on request.
 * `pools` runs parallel to `effects`, so an index found by name in one selects the pool in the
 * other. getEffect moves the front copy to the back, so a busy pool hands out its longest-used
 * copy again, even one still playing.
 */
#include "structures/EffectPool.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

thread_local Ref<EffectPool> EffectPool::instance;

namespace {
const auto reg = ComponentType<EffectPool>("EffectPool")
                     .Field("effectBudget", &EffectPool::effectBudget)
                     .Field("effects", &EffectPool::effects);
}

void EffectPool::Awake() {
    instance = this;
    pools.clear();
    for (const auto& tpl : effects) {
        std::vector<Ref<ParticleSystem>> pool;
        if (tpl && tpl->Root()) {
            int copies = tpl->Root()->name == "DebrisHQ" ? effectBudget * 20 : effectBudget;
            for (int i = 0; i < copies; ++i) {
                SceneObject* copy = Instantiate(*tpl, transform());
                if (!copy) break;
                copy->SetActive(false);
                if (auto* ps = copy->GetComponent<ParticleSystem>()) pool.emplace_back(ps);
            }
        }
        // Added even when empty, as for a null template, so that later indices still match
        // `effects`.
        pools.push_back(std::move(pool));
    }
}

void EffectPool::OnDestroy() {
    if (instance.get() == this) instance = nullptr;
}

ParticleSystem* EffectPool::getEffect(const std::string& fx) {
    int found = -1;
    // Runs to the end: of two templates with the same name the later one wins.
    for (size_t i = 0; i < effects.size() && i < pools.size(); ++i)
        if (effects[i] && effects[i]->Root() && effects[i]->Root()->name == fx) found = static_cast<int>(i);
    if (found < 0) {
        Log::Warning("Effect " + fx + " was not found");
        return nullptr;
    }
    auto& pool = pools[found];
    std::erase_if(pool, [](const Ref<ParticleSystem>& p) { return !p; });
    if (pool.empty()) return nullptr;
    Ref<ParticleSystem> next = pool.front();
    pool.erase(pool.begin());
    pool.push_back(next);
    next->gameObject()->SetActive(true);
    return next.get();
}
