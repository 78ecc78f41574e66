// A service plugged into the engine loop (physics, rendering, audio, network); each hook runs at its phase.
#pragma once

class Scene;

class EngineService {
public:
    virtual ~EngineService() = default;
    virtual void BeginFrame() {}               // input and network receive, before the physics steps
    virtual void PhysicsStep(float /*dt*/) {}  // after FixedUpdate: simulate and report contacts
    virtual void Render() {}                   // after LateUpdate
    virtual void EndFrame() {}                 // after end-of-frame coroutines: network send, present
    virtual void SceneUnloaded(Scene&) {}
};
