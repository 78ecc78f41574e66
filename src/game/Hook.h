// A call from a lower game folder into a higher one, which the lower one cannot include.
// The higher folder binds a plain function while the program starts (a static initialiser, as components
// register), so the binding is the same on every peer and holds no per-peer state; what the function
// touches stays per-peer. Unbound, a call does nothing and returns R's default.
#pragma once

#include <utility>

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
public:
    using Function = R (*)(Args...);

    constexpr Hook() = default;

    // Returns true, so that a binding can initialise a constant.
    bool Bind(Function f) {
        fn = f;
        return true;
    }
    bool Bound() const { return fn != nullptr; }

    R operator()(Args... args) const {
        if (!fn) return R();
        return fn(std::forward<Args>(args)...);
    }

private:
    Function fn = nullptr;
};
