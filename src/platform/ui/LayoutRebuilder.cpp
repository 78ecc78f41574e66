/*
 * Walks a subtree from parent to child, fitting and arranging each enabled layout group on the
 * way. An inactive object ends the walk for everything below it.
 */
#include "platform/ui/LayoutRebuilder.h"

#include "platform/scene/SceneObject.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/RectTransform.h"

namespace {
void Pass(Transform* t) {
    SceneObject* o = t->gameObject();
    if (!o->IsAlive() || !o->activeInHierarchy()) return;
    auto* group = o->GetComponent<LayoutGroup>();
    if (group && group->enabled()) {
        if (auto* fit = o->GetComponent<ContentSizeFitter>()) {
            auto* rt = o->GetComponent<RectTransform>();
            Vector2 want = group->PreferredSize();
            // The fitted size is set before Arrange, so the children are placed in the new
            // rectangle.
            if (rt && fit->verticalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(true, want.y);
            if (rt && fit->horizontalFit == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(false, want.x);
        }
        group->Arrange();
    }
    for (Transform* c : t->Children()) Pass(c);
}
}  // namespace

void LayoutRebuilder::Rebuild(Transform* root) {
    if (!root) return;
    // In the first pass a parent measures children that have not been fitted yet; the second uses
    // the sizes the first one left.
    Pass(root);
    Pass(root);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
    if (root) Rebuild(root->transform());
}
