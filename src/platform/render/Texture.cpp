/*
 * Turns image files and raw RGBA bytes into textures. The loader registered with Assets finds and
 * reads a file, Decode unpacks it, and Create checks the size against the pixels before it fills
 * the texture. The mip limit is kept apart from the textures, as one value per thread.
 */
#include "platform/render/Texture.h"

#include <fstream>

#include "platform/content/Assets.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"
#include "platform/core/Mathf.h"
#include "platform/render/image/ImageCodec.h"

namespace {
// Each thread has its own copy, so a limit set on one thread is not seen by another.
thread_local int tMipLimit = 0;
constexpr size_t kMaxImageFileBytes = 64u << 20;

std::shared_ptr<Texture> LoadTexture(const std::string& path, std::string& error) {
    // The first file that opens decides: if the .png exists but cannot be decoded, the .jpg beside
    // it is not tried.
    for (const char* ext : {".png", ".jpg", ".tga"}) {
        std::string file = ContentPaths::Resolve(path + ext);
        // Opened at its end so that tellg gives the size; the seek back to 0 must come before the
        // read.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (!in) continue;
        auto size = in.tellg();
        // tellg gives -1 on failure, which has to be caught before the cast turns it into a huge
        // size.
        if (size < 0 || static_cast<size_t>(size) > kMaxImageFileBytes) {
            error = file + ": file too large";
            return nullptr;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        auto t = Texture::Decode(bytes, error);
        if (!t) error = file + ": " + error;
        return t;
    }
    error = "no image " + path + ".png, .jpg or .tga";
    return nullptr;
}

const bool registered = (Assets::RegisterLoader<Texture>(LoadTexture), true);
}  // namespace

std::shared_ptr<Texture> Texture::Create(int w, int h, std::vector<uint8_t> rgba) {
    if (w <= 0 || h <= 0 || w > kMaxSize || h > kMaxSize ||
        rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        Log::Warning("Texture: size " + std::to_string(w) + "x" + std::to_string(h) + " does not fit its pixels");
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->pixels = std::move(rgba);
    return t;
}

std::shared_ptr<Texture> Texture::Solid(const Color& c) {
    // Adding 0.5 rounds to the nearest step where the cast alone would cut off: 0.5 gives 127.5,
    // then 128.
    auto b = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    return Create(1, 1, {b(c.r), b(c.g), b(c.b), b(c.a)});
}

std::shared_ptr<Texture> Texture::Decode(const std::vector<uint8_t>& bytes, std::string& error) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!ImageCodec::Decode(bytes, w, h, rgba, error)) return nullptr;
    // Checked here as well as in Create because Create only logs and cannot fill the caller's
    // error.
    if (w > kMaxSize || h > kMaxSize) {
        error = "image larger than " + std::to_string(kMaxSize) + " pixels";
        return nullptr;
    }
    return Create(w, h, std::move(rgba));
}

Color Texture::GetPixel(int x, int y) const {
    if (width <= 0 || height <= 0) return Color::clear;
    // Coordinates outside the image read the nearest edge pixel, whatever the wrap mode.
    x = Mathf::Clamp(x, 0, width - 1);
    y = Mathf::Clamp(y, 0, height - 1);
    // Four bytes per pixel, row after row: at width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4
    // = 36.
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetMipLimit(int levels) { tMipLimit = Mathf::Clamp(levels, 0, 8); }
int Texture::mipLimit() { return tMipLimit; }
