/*
 * Runs coroutines for behaviours by parking each one until its phase of the frame comes round.
 * Start resumes a routine at once; when it awaits one of the wait types, await_suspend calls
 * Suspend, which stores the wait on the routine that current points to. The engine later calls a
 * phase method, and RunPhase resumes the routines whose wait is met. Stopping only sets a flag,
 * and Collect destroys the frames once no routine is running, since a running frame must not be
 * destroyed.
 */
#include "platform/scene/Coroutine.h"

#include <algorithm>
#include <exception>

#include "platform/core/Log.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace {
constexpr double kTimeEpsilon = 1e-7;  // absorbs the rounding of summed frame times

CoroutineScheduler& Scheduler() { return Engine::current()->Coroutines(); }
}  // namespace

// A nested routine hands control straight to its parent. A root routine has none, so control
// returns to Resume, which sees done() and frees the frames.
std::coroutine_handle<> Coroutine::FinalAwaiter::await_suspend(Handle h) noexcept {
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

// Swallows the failure after logging it: the routine then counts as finished, and a parent
// awaiting it continues as usual.
void Coroutine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Coroutine failed: ") + e.what());
    } catch (...) {
        Log::Error("Coroutine failed with an unknown exception");
    }
}

Coroutine& Coroutine::operator=(Coroutine&& other) noexcept {
    if (this != &other) {
        if (handle) handle.destroy();
        handle = other.handle;
        other.handle = nullptr;
    }
    return *this;
}

Coroutine::~Coroutine() {
    if (handle) handle.destroy();
}

std::coroutine_handle<> Coroutine::await_suspend(std::coroutine_handle<> parent) noexcept {
    handle.promise().continuation = parent;
    return handle;
}

void WaitForSeconds::await_suspend(std::coroutine_handle<> h) const {
    // An absolute deadline in scaled time: 0.5 seconds awaited at time 10 is due once time reaches
    // 10.5.
    Scheduler().Suspend(h, WaitKind::Seconds, Time::timeAsDouble + seconds);
}
void WaitForSecondsRealtime::await_suspend(std::coroutine_handle<> h) const {
    Scheduler().Suspend(h, WaitKind::SecondsRealtime, Time::realtimeSinceStartupAsDouble + seconds);
}
void NextFrame::await_suspend(std::coroutine_handle<> h) const { Scheduler().Suspend(h, WaitKind::NextFrame); }
void WaitForFixedUpdate::await_suspend(std::coroutine_handle<> h) const { Scheduler().Suspend(h, WaitKind::FixedUpdate); }
void WaitForEndOfFrame::await_suspend(std::coroutine_handle<> h) const { Scheduler().Suspend(h, WaitKind::EndOfFrame); }
void WaitUntil::await_suspend(std::coroutine_handle<> h) const {
    Scheduler().Suspend(h, WaitKind::Until, 0, predicate);
}

bool CoroutineHandle::IsRunning() const {
    auto s = state.lock();
    return s && !s->stopped && s->root && !s->root.done();
}

CoroutineScheduler::~CoroutineScheduler() {
    for (auto& s : routines) DestroyFrames(*s);
}

void CoroutineScheduler::DestroyFrames(CoroutineState& s) {
    s.stopped = true;
    if (s.root) {
        // Destroying the root frame destroys the nested routines it holds.
        s.root.destroy();
        s.root = nullptr;
    }
    s.resumePoint = nullptr;
}

CoroutineHandle CoroutineScheduler::Start(Behaviour* owner, Coroutine routine) {
    // Takes over the frame, so the destructor of the Coroutine parameter no longer destroys it.
    auto h = routine.Release();
    if (!h) return {};
    auto s = std::make_shared<CoroutineState>();
    s->root = h;
    s->resumePoint = h;
    s->owner = owner;
    s->hasOwner = owner != nullptr;
    routines.push_back(s);
    Resume(s);
    if (!s->root) return {};
    return CoroutineHandle(s);
}

void CoroutineScheduler::Suspend(std::coroutine_handle<> h, WaitKind kind, double wake, std::function<bool()> predicate) {
    if (!current) {
        Log::Error("A wait was awaited outside a coroutine started by StartCoroutine");
        return;
    }
    // This is the innermost frame, which may belong to a nested routine; resuming the root instead
    // would re-enter a frame that is still awaiting its child.
    current->resumePoint = h;
    current->waitKind = kind;
    current->wakeTime = wake;
    current->phaseSerial = phaseSerial;
    current->predicate = std::move(predicate);
}

void CoroutineScheduler::Resume(const std::shared_ptr<CoroutineState>& s) {
    if (s->stopped || !s->root) return;
    if (s->hasOwner) {
        Behaviour* b = s->owner.get();
        // A routine whose owner is gone or inactive is destroyed rather than resumed.
        if (!b || !b->gameObject()->activeInHierarchy()) {
            DestroyFrames(*s);
            return;
        }
    }
    // A running routine can start another, so the outer one is put back afterwards to receive its
    // own waits.
    CoroutineState* outer = current;
    current = s.get();
    s->waitKind = WaitKind::None;
    auto point = s->resumePoint;
    point.resume();
    current = outer;
    if (s->root && s->root.done()) DestroyFrames(*s);
}

void CoroutineScheduler::RunPhase(const std::function<bool(const CoroutineState&)>& ready) {
    // With phaseSerial at 5, this phase takes 5 and a wait made while it runs is stamped 6, so
    // that routine is not resumed again until a later phase.
    uint64_t serial = phaseSerial++;
    // Routines suspended during this phase wait for the next one: take a snapshot.
    std::vector<std::shared_ptr<CoroutineState>> batch;
    for (auto& s : routines)
        if (!s->stopped && s->root && s->phaseSerial <= serial && ready(*s)) batch.push_back(s);
    // An earlier routine in the batch may have stopped this one.
    for (auto& s : batch)
        if (!s->stopped && s->phaseSerial <= serial) Resume(s);
    Collect();
}

void CoroutineScheduler::ResumeFixedUpdate() {
    RunPhase([](const CoroutineState& s) { return s.waitKind == WaitKind::FixedUpdate; });
}

void CoroutineScheduler::ResumeAfterUpdate() {
    double now = Time::timeAsDouble;
    double real = Time::realtimeSinceStartupAsDouble;
    RunPhase([now, real](const CoroutineState& s) {
        switch (s.waitKind) {
            case WaitKind::Seconds: return s.wakeTime <= now + kTimeEpsilon;
            case WaitKind::SecondsRealtime: return s.wakeTime <= real + kTimeEpsilon;
            case WaitKind::NextFrame: return true;
            case WaitKind::Until: return !s.predicate || s.predicate();
            default: return false;
        }
    });
}

void CoroutineScheduler::ResumeEndOfFrame() {
    RunPhase([](const CoroutineState& s) { return s.waitKind == WaitKind::EndOfFrame; });
}

// Also sweeps up routines whose owner no longer exists. A routine that stops its own owner's
// coroutines runs on to its next wait and is freed by a later Collect.
void CoroutineScheduler::StopAll(const Behaviour* owner) {
    for (auto& s : routines)
        if (s->hasOwner && (s->owner.get() == owner || !s->owner)) s->stopped = true;
    if (!current) Collect();
}

void CoroutineScheduler::StopAll() {
    for (auto& s : routines) s->stopped = true;
    if (!current) Collect();
}

void CoroutineScheduler::Collect() {
    if (current) return;  // a frame may still be on the stack
    auto dead = [](const std::shared_ptr<CoroutineState>& s) { return s->stopped || !s->root; };
    for (auto& s : routines)
        if (dead(s)) DestroyFrames(*s);
    routines.erase(std::remove_if(routines.begin(), routines.end(), dead), routines.end());
}

size_t CoroutineScheduler::RunningCount() const {
    return std::count_if(routines.begin(), routines.end(), [](auto& s) { return !s->stopped && s->root; });
}
