// Lays out a UI subtree at once (after adding or hiding rows), instead of waiting for the next frame.
#pragma once

class RectTransform;
class Transform;

class LayoutRebuilder {
public:
    static void ForceRebuildLayoutImmediate(RectTransform* root);
    // Arranges every layout group and size fitter below `root`, parents first, twice so nested sizes settle.
    static void Rebuild(Transform* root);
};
