// Surface look of a renderer: colour, texture, blending and lighting; also the sky's look when used as the sky.
#pragma once

#include <memory>
#include <string>

#include "platform/content/Asset.h"
#include "platform/render/UniqueVersion.h"
#include "platform/core/Color.h"
#include "platform/core/Vector2.h"
#include "platform/render/Texture.h"

enum class RenderMode { Opaque, Cutout, Transparent };

class Material final : public Asset {
public:
    std::string name;
    Color color = Color::white;
    std::shared_ptr<Texture> mainTexture;
    Vector2 textureScale = Vector2::one;
    Vector2 textureOffset = Vector2::zero;
    RenderMode renderMode = RenderMode::Opaque;
    float alphaCutoff = 0.5f;
    bool lit = true;                 // false: colour and texture as they are (effects, sprites)
    Color emission = Color::black;   // added after lighting; bright emission blooms
    int renderQueue = 0;             // later queues draw later within opaque or transparent
    // Used when this material is the sky: a vertical gradient, or `mainTexture` as a panorama when set.
    Color skyTop{0.25f, 0.45f, 0.80f, 1};
    Color skyHorizon{0.70f, 0.80f, 0.90f, 1};
    Color skyBottom{0.35f, 0.33f, 0.30f, 1};

    bool transparent() const { return renderMode == RenderMode::Transparent; }
    // A copy with its own identity, for per-renderer changes that must not touch the shared asset.
    std::shared_ptr<Material> Clone() const;
    void MarkChanged() { changeVersion.Bump(); }
    uint64_t version() const { return changeVersion.value(); }

private:
    UniqueVersion changeVersion;
};
