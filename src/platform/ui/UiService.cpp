/*
 * Turns pointer and keyboard input into calls on widgets, and the widgets into draw commands.
 * BeginFrame rebuilds the layouts before it routes pointers, because hit tests read the resulting
 * rectangles, and takes typing last, so that a press can move the focus first. Hit tests and
 * drawing walk the same sorted canvases in opposite directions, so what is drawn last is hit
 * first. A press is stored from pointer-down to release and its handlers are checked again before
 * each call, since an earlier call may have disabled them.
 */
#include "platform/ui/UiService.h"

#include <algorithm>
#include <cmath>

#include "platform/app/Window.h"
#include "platform/core/Log.h"
#include "platform/core/Rect.h"
#include "platform/input/InputService.h"
#include "platform/render/RenderService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "platform/ui/imgui/UiPainter.h"

static const bool registered = (Engine::RegisterServiceInstaller(900, "ui", [](Engine& e) {
                                    e.AddService(std::make_unique<UiService>());
                                }),
                                true);

namespace {
constexpr float kDragThreshold = 10;  // pixels a press may wander and still click
const char* const kFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Areas that do not meet give a zero size, not a negative one: spans 0..10 and 20..30 give x0 = 20
// and x1 = 10, and the max lifts the right edge back to 20.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

// A scroll rect with a viewport does not clip here; the viewport object then needs a RectMask2D of
// its own. Hit testing and drawing both ask this, so they agree on what is cut off.
bool Clips(SceneObject* o) {
    if (o->GetComponent<RectMask2D>()) return true;
    auto* s = o->GetComponent<ScrollRect>();
    return s && !s->viewport;
}

PointerHandler* HandlerOf(Component* c) {
    if (!c || !c->IsAlive() || !c->isActiveAndEnabled()) return nullptr;
    return dynamic_cast<PointerHandler*>(c);
}

// The first handler at or above `o` that takes presses (or drags).
Component* FindHandler(SceneObject* o, bool drag) {
    // Climbing from the hit object lets a label inside a button press the button. The nearest
    // object wins, then component order; a null `o` finds nothing.
    for (Transform* t = o ? o->transform() : nullptr; t; t = t->parent())
        for (const auto& c : t->gameObject()->Components()) {
            PointerHandler* h = HandlerOf(c.get());
            if (h && (drag ? h->TakesDrag() : h->TakesPress())) return c.get();
        }
    return nullptr;
}

float ScaleOf(Component* c) {
    auto* rt = c->GetComponent<RectTransform>();
    Canvas* cv = rt ? rt->canvas() : nullptr;
    return cv ? cv->scaleFactor() : 1;
}

// Red goes in the lowest byte and alpha in the highest. The clamp keeps each channel within its
// byte, and adding 0.5 rounds: (1, 0.5, 0, 1) gives 255, 128, 0, 255, packed as 0xFF0080FF.
uint32_t Pack(const Color& c) {
    auto b = [](float v) { return static_cast<uint32_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}
}  // namespace

// Defined here, where UiPainter is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
UiService::UiService() = default;
UiService::~UiService() = default;

UiService* UiService::Current() {
    Engine* e = Engine::current();
    return e ? e->GetService<UiService>() : nullptr;
}

Vector2 UiService::ScreenSize() {
    Engine* e = Engine::current();
    if (e) {
        if (auto* r = e->GetService<RenderService>())
            return {static_cast<float>(r->screenWidth()), static_cast<float>(r->screenHeight())};
        if (auto* i = e->GetService<InputService>())
            return {static_cast<float>(i->screenWidth()), static_cast<float>(i->screenHeight())};
    }
    return {1920, 1080};
}

// A canvas added twice is kept once. The list holds raw pointers that are used every frame, so a
// canvas must be removed before it is destroyed.
void UiService::Add(Canvas* c) {
    if (std::find(canvases.begin(), canvases.end(), c) == canvases.end()) canvases.push_back(c);
}

void UiService::Remove(Canvas* c) { std::erase(canvases, c); }

InputField* UiService::FocusedField() const { return focused.get(); }

void UiService::Focus(InputField* field) {
    InputField* before = focused.get();
    if (before == field) return;
    // The old field ends its editing while `focused` still names it, so a ReleaseFocus from it
    // would match. The new field and the window's text input are set afterwards and have the last
    // word.
    if (before) before->DeactivateInputField();
    focused = field;
    if (Engine* e = Engine::current())
        if (auto* w = e->GetService<Window>()) w->SetTextInput(field != nullptr);
}

void UiService::ReleaseFocus(InputField* field) {
    // A late release from a field that has already lost the focus is ignored, so it cannot switch
    // off text input for its successor.
    if (!field || focused.get() != field) return;
    focused = nullptr;
    if (Engine* e = Engine::current())
        if (auto* w = e->GetService<Window>()) w->SetTextInput(false);
}

std::vector<Canvas*> UiService::SortedCanvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : canvases)
        if (c->isActiveAndEnabled()) out.push_back(c);
    // Stable, so canvases with equal order keep the order they were added in: orders 5, 0, 5
    // become 0, first 5, second 5.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// Children are asked before the object itself, because they are drawn over it. `clip` is what the
// ancestors leave visible, in screen pixels; the object is tested against it, its children against
// the narrower `inner`.
SceneObject* UiService::HitIn(Transform* t, const Vector2& p, const Rect& clip, float scale) const {
    SceneObject* o = t->gameObject();
    if (!o->IsAlive() || !o->activeInHierarchy()) return nullptr;
    auto* rt = o->GetComponent<RectTransform>();
    Rect r;
    if (rt) {
        Rect c = rt->canvasRect();
        r = Rect(c.x * scale, c.y * scale, c.width * scale, c.height * scale);
    }
    Rect inner = rt && Clips(o) ? Intersect(clip, r) : clip;
    // Later siblings draw on top, so they are hit first.
    const auto& kids = t->Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (SceneObject* hit = HitIn(*it, p, inner, scale)) return hit;
    // Checked after the children, so a child that sticks out of its parent can still be hit unless
    // something clips it. An object without a RectTransform passes the search on but is not hit
    // itself.
    if (!rt || !clip.Contains(p) || !r.Contains(p)) return nullptr;
    for (const auto& c : o->Components()) {
        if (!c->IsAlive() || !c->enabled()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->raycastTarget) return o;
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->HitWithoutGraphic()) return o;
    }
    return nullptr;
}

SceneObject* UiService::HitTest(const Vector2& screen) const {
    auto sorted = SortedCanvases();
    Vector2 size = ScreenSize();
    Rect all(0, 0, size.x, size.y);
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (SceneObject* hit = HitIn((*it)->transform(), screen, all, (*it)->scaleFactor())) return hit;
    return nullptr;
}

void UiService::RebuildLayouts() {
    for (Canvas* c : SortedCanvases()) LayoutRebuilder::Rebuild(c->transform());
}

void UiService::CancelPresses() {
    std::vector<Press> held;
    // The list is emptied before any handler runs, so a handler that calls back here finds nothing
    // held. When the pointer is released later, no entry is found and no click follows.
    held.swap(presses);
    for (const Press& pr : held) {
        PointerEventData e;
        e.pointerId = pr.pointer;
        e.pressPosition = pr.pressPosition;
        if (auto* h = HandlerOf(pr.press.get())) h->OnPointerUp(e);
        if (pr.drag.get() != pr.press.get())
            if (auto* h = HandlerOf(pr.drag.get())) h->OnPointerUp(e);
    }
}

void UiService::RoutePointers() {
    auto* input = Engine::current() ? Engine::current()->GetService<InputService>() : nullptr;
    if (!input) return;
    std::vector<Pointer> pointers = input->Pointers();
    auto eventFor = [](const Pointer& p, const Press& pr, Component* target) {
        PointerEventData e;
        e.pointerId = p.id;
        e.position = p.position;
        e.delta = p.delta;
        e.pressPosition = pr.pressPosition;
        e.canvasScale = target ? ScaleOf(target) : 1;
        return e;
    };
    for (const Pointer& p : pointers) {
        if (p.pressed) {
            std::erase_if(presses, [&](const Press& x) { return x.pointer == p.id; });
            SceneObject* hit = HitTest(p.position);
            Press pr;
            pr.pointer = p.id;
            // Press and drag are looked up separately and may land on different objects: over a
            // button in a scrolling list, the button can take the press and the list the drag.
            pr.press = FindHandler(hit, false);
            pr.drag = FindHandler(hit, true);
            pr.pressPosition = p.position;
            // A press anywhere but on the focused field ends its editing.
            if (InputField* f = focused.get(); f && pr.press.get() != f) f->DeactivateInputField();
            // Stored before the handlers run, so that one which calls CancelPresses lets go of
            // this press too.
            presses.push_back(pr);
            Press snapshot = pr;
            if (auto* h = HandlerOf(snapshot.press.get())) h->OnPointerDown(eventFor(p, snapshot, snapshot.press.get()));
            if (snapshot.drag.get() != snapshot.press.get())
                if (auto* h = HandlerOf(snapshot.drag.get())) h->OnPointerDown(eventFor(p, snapshot, snapshot.drag.get()));
        } else if (p.held) {
            for (Press& pr : presses) {
                if (pr.pointer != p.id) continue;
                // When another component takes the drag, moving too far costs the press its click,
                // and moving back does not restore it. From (100, 100), the point (107, 107) is
                // 9.9 pixels away and still clicks; (108, 108) is 11.3 away and does not.
                if (pr.drag.get() != pr.press.get() && (p.position - pr.pressPosition).magnitude() > kDragThreshold)
                    pr.clickable = false;
                // `pr` refers into `presses`, which a handler may empty through CancelPresses. The
                // calls therefore use a copy, and the loop ends without touching `pr` again.
                Press snapshot = pr;
                if (auto* h = HandlerOf(snapshot.drag.get())) h->OnPointerHeld(eventFor(p, snapshot, snapshot.drag.get()));
                if (snapshot.press.get() != snapshot.drag.get())
                    if (auto* h = HandlerOf(snapshot.press.get())) h->OnPointerHeld(eventFor(p, snapshot, snapshot.press.get()));
                break;
            }
        }
        // Not an else branch: a quick tap can be pressed and released in the same frame, and then
        // gets its down, up and click in this one pass.
        if (p.released) {
            auto it = std::find_if(presses.begin(), presses.end(), [&](const Press& x) { return x.pointer == p.id; });
            if (it == presses.end()) continue;
            Press pr = *it;
            presses.erase(it);
            Component* press = pr.press.get();
            if (auto* h = HandlerOf(press)) h->OnPointerUp(eventFor(p, pr, press));
            if (pr.drag.get() != press)
                if (auto* h = HandlerOf(pr.drag.get())) h->OnPointerUp(eventFor(p, pr, pr.drag.get()));
            if (pr.clickable && press && press->IsAlive()) {
                // Tested after the pointer-up calls, so it sees the scene as they left it. Sliding
                // off the pressed object before release gives the pointer-up but no click.
                SceneObject* over = HitTest(p.position);
                if (over && over->transform()->IsChildOf(press->transform()))
                    if (auto* h = HandlerOf(press)) h->OnPointerClick(eventFor(p, pr, press));
            }
        }
    }
    // A pointer that vanished without a release (a cancelled touch) lets go of what it held.
    std::erase_if(presses, [&](const Press& pr) {
        bool alive = std::any_of(pointers.begin(), pointers.end(), [&](const Pointer& p) { return p.id == pr.pointer && p.held; });
        if (alive) return false;
        PointerEventData e;
        e.pointerId = pr.pointer;
        if (auto* h = HandlerOf(pr.press.get())) h->OnPointerUp(e);
        if (pr.drag.get() != pr.press.get())
            if (auto* h = HandlerOf(pr.drag.get())) h->OnPointerUp(e);
        return true;
    });
    Vector2 wheel = input->mouseScrollDelta();
    // The wheel goes to the nearest drag handler under the mouse, so a list also scrolls while the
    // mouse is over a button inside it.
    if (wheel != Vector2::zero)
        if (Component* c = FindHandler(HitTest(input->mousePosition()), true))
            if (auto* h = HandlerOf(c)) h->OnScroll(wheel);
}

void UiService::RouteTyping() {
    InputField* f = focused.get();
    if (!f) return;
    if (!f->isActiveAndEnabled()) {
        ReleaseFocus(f);
        return;
    }
    auto* input = Engine::current()->GetService<InputService>();
    if (!input) return;
    // Text goes in before the control keys, so characters that arrive in the same frame as Return
    // are part of what is submitted. Backspace repeats while held; Return and Escape act once per
    // key press.
    if (!input->inputString().empty()) f->Type(input->inputString());
    if (input->GetKeyDownOrRepeat(KeyCode::Backspace)) f->Backspace();
    if (input->GetKeyDown(KeyCode::Return)) f->Submit();
    else if (input->GetKeyDown(KeyCode::Escape)) f->DeactivateInputField();
}

void UiService::BeginFrame() {
    RebuildLayouts();
    RoutePointers();
    RouteTyping();
}

void UiService::Render() {
    auto* r = RenderService::Current();
    // A failed painter is not tried again, so the error is logged once instead of every frame.
    if (!r || r->IsNull() || painterFailed) return;
    if (!painter) {
        std::string error;
        painter = UiPainter::Create(kFontPath, error);
        if (!painter) {
            Log::Error("UI: " + error + "; the interface is not drawn");
            painterFailed = true;
            return;
        }
        int w = 0, h = 0;
        std::vector<uint8_t> alpha;
        painter->FontAtlas(w, h, alpha);
        r->SetUiFontAtlas(w, h, alpha);
    }
    // Sizes or texts may have changed since BeginFrame, so the layouts are brought up to date
    // before drawing.
    RebuildLayouts();
    Draw();
}

void UiService::Draw() {
    Vector2 size = ScreenSize();
    painter->Begin(static_cast<int>(size.x), static_cast<int>(size.y));
    for (Canvas* c : SortedCanvases()) DrawSubtree(c->transform(), c->scaleFactor(), size.y);
    UiDrawList list;
    painter->End(list);
    if (auto* r = RenderService::Current()) r->DrawUi(list);
}

void UiService::DrawSubtree(Transform* t, float scale, float screenHeight) {
    SceneObject* o = t->gameObject();
    if (!o->IsAlive() || !o->activeInHierarchy()) return;
    auto* rt = o->GetComponent<RectTransform>();
    Rect px;
    if (rt) {
        // canvasRect counts upwards from the bottom, so the flip starts from the rectangle's top
        // edge: y 100, height 50, scale 1 on a 1080 pixel screen starts 930 pixels from the top.
        Rect c = rt->canvasRect();
        // Dear ImGui lays out from the top left.
        px = Rect(c.x * scale, screenHeight - (c.y + c.height) * scale, c.width * scale, c.height * scale);
    }
    if (rt) {
        for (const auto& c : o->Components()) {
            if (!c->IsAlive() || !c->enabled()) continue;
            if (auto* img = dynamic_cast<Image*>(c.get())) {
                // Skips the drawing only: HitIn does not look at alpha, so a fully transparent
                // image can still catch pointers.
                if (img->color.a <= 0) continue;
                Color tint = img->color;
                if (auto* b = o->GetComponent<Button>())
                    tint = tint * (!b->interactable ? b->disabledColor : b->isPressed() ? b->pressedColor : Color::white);
                painter->Image(px, Pack(tint), img->sprite.get(), img->type == ImageType::Filled,
                               static_cast<int>(img->fillMethod), img->effectiveFill(), img->fillOrigin, img->fillClockwise);
            } else if (auto* txt = dynamic_cast<Text*>(c.get())) {
                if (txt->color.a <= 0) continue;
                float sizePx = txt->fontSize * scale;
                // Drawn before the text, so it lies beneath. Since `px` counts downwards, y is
                // subtracted: a distance of (2, -2) at scale 1 moves the shadow 2 pixels right and
                // 2 down.
                if (txt->shadow) {
                    Rect sh = px;
                    sh.x += txt->shadowDistance.x * scale;
                    sh.y -= txt->shadowDistance.y * scale;
                    painter->Text(txt->text, sh, sizePx, Pack(txt->shadowColor), static_cast<int>(txt->alignment), txt->wrap);
                }
                // The field being edited shows a blinking caret after its text.
                InputField* f = focused.get();
                // Shown in the first half of each second: at 12.3 the remainder 0.3 shows it, at
                // 12.7 it is hidden. The bar is added to the drawn string, not to the stored text.
                bool caret = f && f->textComponent.get() == txt && std::fmod(Time::unscaledTime, 1.0f) < 0.5f;
                painter->Text(caret ? txt->text + "|" : txt->text, px, sizePx, Pack(txt->color),
                              static_cast<int>(txt->alignment), txt->wrap);
            }
        }
    }
    // Pushed after the object's own graphics, so the clip applies to its children alone, as in
    // HitIn. Each push needs its pop, or the siblings that follow would be cut too.
    bool clip = rt && Clips(o);
    if (clip) painter->PushClip(px);
    for (Transform* c : t->Children()) DrawSubtree(c, scale, screenHeight);
    if (clip) painter->PopClip();
}
