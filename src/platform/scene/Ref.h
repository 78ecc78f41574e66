// Weak handle to a scene object or component: tests false once its target is destroyed.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/scene/EngineObject.h"

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : token(target ? target->Token() : nullptr), ptr(target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return token && token->alive ? ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // True for a handle that was set and whose target has since died.
    bool IsDestroyed() const { return token && !token->alive; }
    // True when the handle was made for `target`, dead or alive (for callbacks that run while it is being killed).
    bool WasMadeFor(const T* target) const { return token && ptr == target; }

    template <class U>
    bool operator==(const Ref<U>& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    std::shared_ptr<LifeToken> token;
    T* ptr = nullptr;
};
