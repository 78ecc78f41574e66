// Builds UI trees in tests and drives pointers through the input service on a 1920x1080 headless screen.
#pragma once

#include "platform/input/InputService.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

inline SceneObject* MakeCanvas() {
    SceneObject* o = CreateObject("Canvas");
    o->AddComponent<RectTransform>();
    o->AddComponent<Canvas>();
    return o;
}

// A widget with its pivot at `centre` (canvas units from the bottom left of a full-screen parent).
inline SceneObject* MakeWidget(SceneObject* parent, const char* name, Vector2 centre, Vector2 size, bool image = true) {
    SceneObject* o = CreateObject(name, parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = Vector2::zero;
    rt->anchoredPosition = centre;
    rt->sizeDelta = size;
    if (image) o->AddComponent<Image>();
    return o;
}

inline InputService& Pointers() { return *Engine::current()->GetService<InputService>(); }
