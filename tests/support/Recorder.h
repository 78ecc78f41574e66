// A behaviour that writes its callbacks into a shared journal, for checking lifecycle order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/SceneObject.h"

using Journal = std::vector<std::string>;

// Where a callback has a hook, the journal line is written first, so the hook already finds its
// own event recorded.
class Recorder : public Behaviour {
public:
    std::string label = "R";
    // Every recorder starts with a journal of its own; give several the same pointer to see their
    // callbacks in one order. It must not be null, since Note dereferences it unchecked.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    bool recordFrames = true;  // FixedUpdate/Update/LateUpdate lines
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onAwake;
    std::function<void(Recorder&)> onDestroy;

    // Content fields used by loader tests.
    int count = 0;
    float speed = 0;
    Ref<SceneObject> target;
    Ref<Recorder> peer;

    // With the default label, Note("Awake") appends "R:Awake".
    void Note(const std::string& what) { journal->push_back(label + ":" + what); }

protected:
    void Awake() override {
        Note("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override {
        if (recordFrames) Note("FixedUpdate");
    }
    void Update() override {
        if (recordFrames) Note("Update");
        // Runs even when recordFrames is false, which silences only the journal lines.
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override {
        if (recordFrames) Note("LateUpdate");
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override {
        Note("OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
};
