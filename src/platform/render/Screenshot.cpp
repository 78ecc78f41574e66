/*
 * Fetches the last frame's pixels from the current render service and writes them as a PNG,
 * logging how it went.
 */
#include "platform/render/Screenshot.h"

#include <vector>

#include "platform/core/Log.h"
#include "platform/render/RenderService.h"
#include "platform/render/image/ImageCodec.h"

bool Screenshot::Save(const std::string& path) {
    RenderService* r = RenderService::Current();
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!r || !r->ReadPixels(w, h, rgba)) {
        Log::Warning("Screenshot: no rendered frame to save (headless, or nothing drawn yet)");
        return false;
    }
    // The rows are passed on as ReadPixels gives them, bottom row first; nothing is flipped here.
    if (!ImageCodec::WritePng(path, w, h, rgba)) {
        Log::Warning("Screenshot: cannot write " + path);
        return false;
    }
    Log::Info("Screenshot: saved " + path + " (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    return true;
}
