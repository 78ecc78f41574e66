// C++20 coroutines for behaviours: wait seconds, the next physics step, the end of the frame or the next frame.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/Ref.h"

class Behaviour;
struct CoroutineState;

// The return type of a coroutine function: `Coroutine Blink() { co_await WaitForSeconds(1); }`.
// Awaiting another Coroutine runs it as a nested routine and resumes when it finishes.
class Coroutine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::coroutine_handle<> continuation;  // the routine awaiting this one, if nested
        Coroutine get_return_object() { return Coroutine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Coroutine() = default;
    explicit Coroutine(Handle h) : handle(h) {}
    Coroutine(Coroutine&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    Coroutine& operator=(Coroutine&& other) noexcept;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine();

    // Nested routine: start the child now, resume the parent when it completes.
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept;
    void await_resume() const noexcept {}

    Handle Release() { Handle h = handle; handle = nullptr; return h; }

private:
    Handle handle;
};

enum class WaitKind { None, Seconds, SecondsRealtime, NextFrame, FixedUpdate, EndOfFrame, Until };

// Awaitables; each registers the suspended routine with this engine's scheduler.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
struct WaitForSeconds : WaitBase {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitForSecondsRealtime : WaitBase {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
    void await_suspend(std::coroutine_handle<> h) const;
};
// Resumes after the next Update pass: the same frame when awaited inside a physics step.
struct NextFrame : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitForFixedUpdate : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
struct WaitForEndOfFrame : WaitBase {
    void await_suspend(std::coroutine_handle<> h) const;
};
// Checked once per frame after Update.
struct WaitUntil : WaitBase {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate && predicate(); }
    void await_suspend(std::coroutine_handle<> h) const;
};

// Lets a caller stop one routine; empty when the routine finished during StartCoroutine.
class CoroutineHandle {
public:
    CoroutineHandle() = default;
    explicit CoroutineHandle(std::weak_ptr<CoroutineState> s) : state(std::move(s)) {}
    bool IsRunning() const;
    std::shared_ptr<CoroutineState> Lock() const { return state.lock(); }

private:
    std::weak_ptr<CoroutineState> state;
};

struct CoroutineState {
    Coroutine::Handle root;
    std::coroutine_handle<> resumePoint;  // innermost suspended frame
    Ref<Behaviour> owner;
    bool hasOwner = false;
    bool stopped = false;
    WaitKind waitKind = WaitKind::None;
    double wakeTime = 0;
    uint64_t phaseSerial = 0;
    std::function<bool()> predicate;
};

// One per engine: keeps suspended routines and resumes them at their phase of the frame.
class CoroutineScheduler {
public:
    ~CoroutineScheduler();

    CoroutineHandle Start(Behaviour* owner, Coroutine routine);
    void StopAll(const Behaviour* owner);
    void StopAll();

    // Phases, called by the engine loop.
    void ResumeFixedUpdate();
    void ResumeAfterUpdate();  // time waits, next frame, until
    void ResumeEndOfFrame();

    size_t RunningCount() const;

    // Used by the awaitables.
    void Suspend(std::coroutine_handle<> h, WaitKind kind, double wake = 0, std::function<bool()> predicate = {});

private:
    std::vector<std::shared_ptr<CoroutineState>> routines;
    CoroutineState* current = nullptr;
    uint64_t phaseSerial = 1;
    bool resuming = false;

    void Resume(const std::shared_ptr<CoroutineState>& s);
    void RunPhase(const std::function<bool(const CoroutineState&)>& ready);
    void Collect();
    static void DestroyFrames(CoroutineState& s);
};
