// Base of everything a Ref<T> can point at: scene objects and components, with a shared liveness token.
#pragma once

#include <memory>

class EngineObject;

// Outlives its object so that handles can tell when the object is gone.
struct LifeToken {
    EngineObject* object = nullptr;
    bool alive = true;
};

class EngineObject {
public:
    EngineObject() : token(std::make_shared<LifeToken>(LifeToken{this, true})) {}
    virtual ~EngineObject() { token->alive = false; token->object = nullptr; }
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    bool IsAlive() const { return token->alive; }
    const std::shared_ptr<LifeToken>& Token() const { return token; }

protected:
    void MarkDead() { token->alive = false; }

private:
    std::shared_ptr<LifeToken> token;
};
