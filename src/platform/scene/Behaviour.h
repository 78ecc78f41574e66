// A component with per-frame callbacks and coroutines: the base of game code.
#pragma once

#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/Coroutine.h"

class Behaviour : public Component {
public:
    // Starts a coroutine owned by this behaviour; it runs to its first wait inside this call.
    CoroutineHandle StartCoroutine(Coroutine routine);
    void StopCoroutine(const CoroutineHandle& handle);
    void StopAllCoroutines();

    bool started() const { return startCalled; }

protected:
    friend class Engine;

    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    bool IsBehaviour() const override { return true; }

private:
    bool startCalled = false;
    bool registered = false;
};
