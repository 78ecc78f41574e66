// A setting's link to a target another system owns (touch HUD, renderer, sun); unbound or dead, the setting does nothing.
#pragma once

#include <functional>
#include <utility>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

template <class... Args>
class SettingHook {
public:
    // `owner` ties the binding to a component's life; null binds until Unbind (process-wide services).
    void Bind(Component* owner, std::function<void(Args...)> apply) {
        target = Ref<Component>(owner);
        handler = std::move(apply);
    }
    void Unbind() {
        target = nullptr;
        handler = nullptr;
    }
    bool Bound() const { return handler && !target.IsDestroyed(); }

    // Runs the target's handler; false (and nothing done) when there is no target.
    bool Invoke(Args... args) const {
        if (!Bound()) return false;
        handler(args...);
        return true;
    }

private:
    Ref<Component> target;
    std::function<void(Args...)> handler;
};
