// Mixin for components that answer animation events: operations are registered by name, usually in Awake.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

// The animator calls every receiver component of its own object that registered the event's name:
//   class HandsViewmodel : public Behaviour, public AnimationEventReceiver {
//       void Awake() override { RegisterAnimationEvent("OnHit", [this] { OnHit(); }); }
//   };
class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;

    // True when an operation of that name was registered (and has been called).
    bool InvokeAnimationEvent(const std::string& function) {
        auto it = animationEvents.find(function);
        if (it == animationEvents.end()) return false;
        auto call = it->second;  // a handler may register or remove events while it runs
        call();
        return true;
    }
    bool HandlesAnimationEvent(const std::string& function) const { return animationEvents.count(function) != 0; }

protected:
    void RegisterAnimationEvent(const std::string& function, std::function<void()> operation) {
        if (operation) animationEvents[function] = std::move(operation);
    }
    void UnregisterAnimationEvent(const std::string& function) { animationEvents.erase(function); }

private:
    std::unordered_map<std::string, std::function<void()>> animationEvents;
};
