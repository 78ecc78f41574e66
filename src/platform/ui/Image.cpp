/*
 * Registers the image's fields for content and works out the fill that applies to it.
 */
#include "platform/ui/Image.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Mathf.h"

static const auto reg = ComponentType<Image>("Image")
                            .Field<Color>("color", &Image::color)
                            .Field<bool>("raycastTarget", &Image::raycastTarget)
                            .Field("sprite", &Image::sprite)
                            .Field("imageType", &Image::type)  // "type" names the component itself
                            .Field("fillMethod", &Image::fillMethod)
                            .Field("fillAmount", &Image::fillAmount)
                            .Field("fillOrigin", &Image::fillOrigin)
                            .Field("fillClockwise", &Image::fillClockwise);

// fillAmount counts only for the Filled type, where 1.4 is cut to 1; other types are always full,
// so a leftover amount of 0.3 has no effect on them.
float Image::effectiveFill() const { return type == ImageType::Filled ? Mathf::Clamp01(fillAmount) : 1.0f; }
