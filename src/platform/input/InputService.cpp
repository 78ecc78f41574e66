/*
 * Collects device events in a queue and turns them into a stable per-frame state. The Queue
 * methods validate and store; BeginFrame clears the previous frame's edges, applies the queue in
 * order and rebuilds the touch list. The getters only read that state, so every reader sees the
 * same input until the next BeginFrame. Mouse buttons are stored as keys, and fingers keep small
 * ids of their own instead of the device's.
 */
#include "platform/input/InputService.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Utf.h"
#include "platform/scene/Engine.h"

static const bool registered = (Engine::RegisterServiceInstaller(100, "input", [](Engine& e) {
                                    e.AddService(std::make_unique<InputService>());
                                }),
                                true);

namespace {
size_t Index(KeyCode k) { return static_cast<size_t>(k); }
// None and Count are both excluded, so an accepted key can index the per-key tables.
bool Valid(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }
}  // namespace

void InputService::Push(Queued q) {
    // When full, the earlier events are kept and the new one is lost; BeginFrame empties the
    // queue.
    if (queue.size() >= kMaxQueued) return;  // dropped silently: a flood of events, not bad data
    queue.push_back(std::move(q));
}

void InputService::QueueKey(KeyCode key, bool down) {
    if (!Valid(key)) return;
    Push(Queued(Kind::Key, static_cast<int>(key), down));
}

void InputService::QueueKeyRepeat(KeyCode key) {
    if (!Valid(key)) return;
    Push(Queued(Kind::KeyRepeat, static_cast<int>(key), true));
}

void InputService::QueueMouseMove(const Vector2& position) {
    // One NaN here would spread into the mouse position and its later deltas.
    if (!IsFinite(position)) return;
    Queued q(Kind::MouseMove);
    q.value = position;
    Push(q);
}

void InputService::QueueMouseButton(int button, bool down) {
    // The number is later added to Mouse0, so anything beyond the three buttons would hit an
    // unrelated key.
    if (button < 0 || button > 2) return;
    Push(Queued(Kind::MouseButton, button, down));
}

void InputService::QueueScroll(const Vector2& delta) {
    if (!IsFinite(delta)) return;
    Queued q(Kind::Scroll);
    q.value = delta;
    Push(q);
}

void InputService::QueueTouch(int64_t deviceFinger, TouchPhase phase, const Vector2& position) {
    if (!IsFinite(position)) return;
    Queued q(Kind::Touch);
    q.finger = deviceFinger;
    q.phase = phase;
    q.value = position;
    Push(q);
}

void InputService::QueueText(const std::string& utf8) {
    Queued q(Kind::Text);
    q.text = utf8;
    Push(q);
}

void InputService::SetScreenSize(int w, int h) {
    // A size of 0 by 0 is stored as 1 by 1.
    width = std::max(1, w);
    height = std::max(1, h);
}

void InputService::ApplyKey(KeyCode key, bool down) {
    size_t i = Index(key);
    if (down) {
        // Only a change of state counts as a press or release. A tap within one frame sets both
        // downNow and upNow and leaves the key not held, so it is still noticed.
        if (!held[i]) {
            downNow[i] = true;
            anyDown = true;
        }
        held[i] = true;
    } else {
        if (held[i]) upNow[i] = true;
        held[i] = false;
    }
}

int InputService::FreeFingerId() const {
    // Takes the lowest free id: with 1 and 3 in use, it returns 2. Ids start at 1 because Pointers
    // gives 0 to the mouse. A lifted finger keeps its id until the next BeginFrame.
    for (int id = 1;; ++id) {
        bool used = std::any_of(fingers.begin(), fingers.end(), [id](const Finger& f) { return f.touch.fingerId == id; });
        if (!used) return id;
    }
}

void InputService::ApplyTouch(const Queued& q) {
    // Lifted entries are skipped, so a device id reused within the frame starts a new finger
    // instead of reviving the old one.
    auto it = std::find_if(fingers.begin(), fingers.end(),
                           [&](const Finger& f) { return f.device == q.finger && !f.ended; });
    if (q.phase == TouchPhase::Began) {
        // A second Began for a finger already down is ignored, as is one over the limit; later
        // events of a refused finger find no entry and are dropped too.
        if (it != fingers.end() || fingers.size() >= kMaxFingers) return;
        Finger f;
        f.device = q.finger;
        f.touch.fingerId = FreeFingerId();
        f.touch.position = q.value;
        f.frameStart = q.value;
        f.began = true;
        fingers.push_back(f);
        return;
    }
    if (it == fingers.end()) return;  // a move or lift of a finger we never saw go down
    it->touch.position = q.value;
    if (q.phase == TouchPhase::Ended || q.phase == TouchPhase::Canceled) {
        // The entry stays for the rest of this frame so that the lift can be reported.
        it->ended = true;
        it->touch.phase = q.phase;
    }
}

void InputService::BeginFrame() {
    downNow.fill(false);
    upNow.fill(false);
    repeatNow.fill(false);
    anyDown = false;
    typed.clear();
    scroll = Vector2::zero;
    mouseFrameStart = mouse;
    // Fingers lifted last frame go before new events are applied, which frees their ids and
    // places.
    std::erase_if(fingers, [](const Finger& f) { return f.ended; });
    for (auto& f : fingers) {
        f.frameStart = f.touch.position;
        f.began = false;
    }

    std::vector<Queued> events;
    // Swapping empties the queue first, so anything queued from now on waits for the next frame.
    events.swap(queue);
    for (const Queued& q : events) {
        switch (q.kind) {
        case Kind::Key: ApplyKey(static_cast<KeyCode>(q.code), q.down); break;
        case Kind::KeyRepeat:
            // A repeat for a key that is not held is ignored.
            if (held[static_cast<size_t>(q.code)]) repeatNow[static_cast<size_t>(q.code)] = true;
            break;
        case Kind::MouseButton: ApplyKey(static_cast<KeyCode>(Index(KeyCode::Mouse0) + q.code), q.down); break;
        case Kind::MouseMove:
            if (!mouseKnown) mouseFrameStart = q.value;  // the first position is not a movement
            mouseKnown = true;
            mouse = q.value;
            break;
        case Kind::Scroll: scroll += q.value; break;
        case Kind::Touch: ApplyTouch(q); break;
        case Kind::Text:
            // A piece that does not fit is skipped whole, so no character is cut in two; a shorter
            // later piece may still fit.
            if (typed.size() + q.text.size() <= kMaxText) typed += q.text;
            break;
        }
    }
    // The joined text is checked, so a character split across two events passes. One bad piece
    // discards the whole frame's text.
    if (!Utf::IsValidUtf8(typed)) {
        Log::Warning("Input: dropped typed text that is not valid UTF-8");
        typed.clear();
    }
    // The net movement of the frame, however many move events arrived.
    mouseMove = mouse - mouseFrameStart;

    touchList.clear();
    for (auto& f : fingers) {
        Touch t = f.touch;
        // A finger down at (10, 10) and moved to (14, 10) in the same frame reports Began at (14,
        // 10) with no delta; later deltas count from there.
        t.deltaPosition = f.began ? Vector2::zero : t.position - f.frameStart;
        // A lifted finger keeps the Ended or Canceled set by ApplyTouch, even if it also moved.
        if (!f.ended) t.phase = f.began ? TouchPhase::Began
                               : t.deltaPosition == Vector2::zero ? TouchPhase::Stationary
                                                                  : TouchPhase::Moved;
        f.touch.phase = t.phase;
        touchList.push_back(t);
    }
}

bool InputService::GetKey(KeyCode key) const { return Valid(key) && held[Index(key)]; }
bool InputService::GetKeyDown(KeyCode key) const { return Valid(key) && downNow[Index(key)]; }
bool InputService::GetKeyUp(KeyCode key) const { return Valid(key) && upNow[Index(key)]; }
bool InputService::GetKeyDownOrRepeat(KeyCode key) const {
    return Valid(key) && (downNow[Index(key)] || repeatNow[Index(key)]);
}

bool InputService::GetMouseButton(int b) const {
    return b >= 0 && b <= 2 && GetKey(static_cast<KeyCode>(Index(KeyCode::Mouse0) + b));
}
bool InputService::GetMouseButtonDown(int b) const {
    return b >= 0 && b <= 2 && GetKeyDown(static_cast<KeyCode>(Index(KeyCode::Mouse0) + b));
}
bool InputService::GetMouseButtonUp(int b) const {
    return b >= 0 && b <= 2 && GetKeyUp(static_cast<KeyCode>(Index(KeyCode::Mouse0) + b));
}

float InputService::GetAxis(const std::string& name) const {
    auto pair = [this](KeyCode neg1, KeyCode neg2, KeyCode pos1, KeyCode pos2) {
        float v = 0;
        // Either key of a side counts once, and opposite sides cancel: D with RightArrow gives 1,
        // A with D gives 0.
        if (GetKey(pos1) || GetKey(pos2)) v += 1;
        if (GetKey(neg1) || GetKey(neg2)) v -= 1;
        return v;
    };
    if (name == "Horizontal") return pair(KeyCode::A, KeyCode::LeftArrow, KeyCode::D, KeyCode::RightArrow);
    if (name == "Vertical") return pair(KeyCode::S, KeyCode::DownArrow, KeyCode::W, KeyCode::UpArrow);
    // Scales pixels down: a move of 25 gives 2.5.
    if (name == "Mouse X") return mouseMove.x * 0.1f;
    if (name == "Mouse Y") return mouseMove.y * 0.1f;
    if (name == "Mouse ScrollWheel") return scroll.y;
    // Warns once per unknown name, since axes are likely to be read every frame. The list stops at
    // 64 names, after which new ones return 0 without a warning.
    if (std::find(warnedAxes.begin(), warnedAxes.end(), name) == warnedAxes.end() && warnedAxes.size() < 64) {
        warnedAxes.push_back(name);
        Log::Warning("Input: no axis named '" + name + "'");
    }
    return 0;
}

std::vector<Pointer> InputService::Pointers() const {
    std::vector<Pointer> out;
    Pointer m;
    // The mouse comes first and is present even when nothing is pressed.
    m.id = 0;
    m.position = mouse;
    m.delta = mouseMove;
    m.held = GetMouseButton(0);
    m.pressed = GetMouseButtonDown(0);
    m.released = GetMouseButtonUp(0);
    out.push_back(m);
    for (const Finger& f : fingers) {
        Pointer p;
        p.id = f.touch.fingerId;
        p.position = f.touch.position;
        p.delta = f.began ? Vector2::zero : f.touch.position - f.frameStart;
        p.held = !f.ended;
        // A touch that starts and ends within one frame is both pressed and released, and not
        // held.
        p.pressed = f.began;
        p.released = f.ended;
        out.push_back(p);
    }
    return out;
}
