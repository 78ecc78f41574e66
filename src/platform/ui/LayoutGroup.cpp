/*
 * Gives layout groups their shared steps: collect the children that take part, find the size each
 * asks for, and write a position counted from the top left into its RectTransform.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/scene/SceneObject.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/RectTransform.h"

std::vector<RectTransform*> LayoutGroup::Children() const {
    std::vector<RectTransform*> out;
    for (Transform* t : transform()->Children()) {
        SceneObject* o = t->gameObject();
        if (!o->IsAlive() || !o->activeSelf()) continue;
        auto* rt = o->GetComponent<RectTransform>();
        if (!rt) continue;
        if (auto* le = o->GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

Vector2 LayoutGroup::ChildSize(const RectTransform* child) {
    Rect r = child->rect();
    Vector2 s(r.width, r.height);
    if (auto* le = child->GetComponent<LayoutElement>()) {
        if (le->preferredWidth >= 0) s.x = le->preferredWidth;
        if (le->preferredHeight >= 0) s.y = le->preferredHeight;
    }
    return s;
}

void LayoutGroup::Place(RectTransform* child, float x, float y, float w, float h) {
    // With both anchors on one point the span is zero, so sizeDelta is the size itself.
    child->anchorMin = Vector2(0, 1);
    child->anchorMax = Vector2(0, 1);
    child->sizeDelta = Vector2(w, h);
    // Layout y grows downwards but anchoredPosition grows upwards, hence the minus: y 10, height
    // 40 and pivot 0.5 give -30, which puts the top edge at -10.
    child->anchoredPosition = Vector2(x + child->pivot.x * w, -(y + (1 - child->pivot.y) * h));
}
