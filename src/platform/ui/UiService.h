// The UI service: lays out canvases, routes every pointer to widgets by hit test, feeds the focused text field, draws.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Vector2.h"
#include "platform/scene/EngineService.h"
#include "platform/scene/Ref.h"

class Canvas;
class Component;
class InputField;
class SceneObject;
class Transform;
class UiPainter;
struct Rect;

class UiService final : public EngineService {
public:
    UiService();
    ~UiService() override;

    static UiService* Current();
    // Screen size in pixels: the renderer's target, else the input's screen, else 1920x1080.
    static Vector2 ScreenSize();

    void Add(Canvas* c);
    void Remove(Canvas* c);

    InputField* FocusedField() const;
    // Ends the previous field's editing (its end-edit event fires) and starts editing `field` (null: none).
    void Focus(InputField* field);
    // Drops the focus of `field` without events (the field itself ends its editing).
    void ReleaseFocus(InputField* field);

    // The object hit at a screen point (pixels from the bottom left): the topmost raycast target; null when none.
    SceneObject* HitTest(const Vector2& screen) const;
    // Arranges every layout group of every canvas now.
    void RebuildLayouts();
    // Lets go of everything held (each handler gets its pointer-up, no click): something now covers the
    // widgets beneath, and a button or stick held under it must not stay held.
    void CancelPresses();

    void BeginFrame() override;  // after input: layout, pointers, typing
    void Render() override;      // after the scene: the interface over it

private:
    struct Press {
        int pointer = 0;
        Ref<Component> press;
        Ref<Component> drag;
        Vector2 pressPosition;
        bool clickable = true;
    };
    std::vector<Canvas*> canvases;
    std::vector<Press> presses;
    Ref<InputField> focused;
    std::unique_ptr<UiPainter> painter;
    bool painterFailed = false;

    std::vector<Canvas*> SortedCanvases() const;
    SceneObject* HitIn(Transform* t, const Vector2& p, const Rect& clip, float scale) const;
    void RoutePointers();
    void RouteTyping();
    void Draw();
    void DrawSubtree(Transform* t, float scale, float screenHeight);
};
