#include "platform/render/NullRenderBackend.h"

int NullRenderBackend::DrawFrame(const RenderFrame& frame) {
    return static_cast<int>(frame.opaque.size() + frame.transparent.size() + frame.billboards.size());
}
