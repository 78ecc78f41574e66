#include "platform/render/image/ImageCodec.h"

#include <algorithm>
#include <limits>

// Third-party code: its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {
// Flipping here rather than through stb's global flags keeps decoding safe on several threads.
void FlipRows(std::vector<uint8_t>& rgba, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)),
                         rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y + 1)),
                         rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(height - 1 - y)));
}
// The decoder reads zeros past the end of a TGA, so a file cut short would load as an image with a black part.
// Walks the header, colour map and pixels (run-length packets too) and says when the bytes run out first.
const char* TgaCutShort(const std::vector<uint8_t>& b) {
    if (b.size() < 18) return "cut short in its header";
    auto u16 = [&](size_t at) { return static_cast<size_t>(b[at] | (b[at + 1] << 8)); };
    const size_t idLength = b[0], mapType = b[1], type = b[2];
    const size_t mapLength = u16(5), mapBits = b[7];
    const size_t width = u16(12), height = u16(14), bits = b[16];
    size_t at = 18 + idLength + (mapType == 1 ? mapLength * ((mapBits + 7) / 8) : 0);
    const size_t pixelBytes = (bits + 7) / 8;
    const size_t pixels = width * height;
    if (pixelBytes == 0) return nullptr;  // the decoder refuses it itself
    if (type == 1 || type == 2 || type == 3) return b.size() < at + pixels * pixelBytes ? "cut short in its pixels" : nullptr;
    if (type != 9 && type != 10 && type != 11) return nullptr;
    for (size_t done = 0; done < pixels;) {
        if (at >= b.size()) return "cut short in its pixels";
        uint8_t packet = b[at++];
        size_t count = (packet & 0x7F) + 1u;
        size_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (at + bytes > b.size()) return "cut short in its pixels";
        at += bytes;
        done += count;
    }
    return nullptr;
}

bool IsPngOrJpeg(const std::vector<uint8_t>& b) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G'};
    if (b.size() >= 4 && std::equal(png, png + 4, b.begin())) return true;
    return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8;
}
}  // namespace

bool ImageCodec::Decode(const std::vector<uint8_t>& bytes, int& width, int& height, std::vector<uint8_t>& rgba,
                        std::string& error) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        error = "empty or oversized image data";
        return false;
    }
    int w = 0, h = 0, comp = 0;
    // Check the header first so that a forged size cannot make the decoder allocate gigabytes.
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp) || w <= 0 || h <= 0 ||
        w > 16384 || h > 16384) {
        error = "not a readable PNG, JPEG or TGA image";
        return false;
    }
    if (!IsPngOrJpeg(bytes))
        if (const char* why = TgaCutShort(bytes)) {
            error = std::string("the TGA image is ") + why;
            return false;
        }
    unsigned char* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4);
    if (!data) {
        error = std::string("image could not be decoded: ") + stbi_failure_reason();
        return false;
    }
    width = w;
    height = h;
    rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    FlipRows(rgba, w, h);
    return true;
}

bool ImageCodec::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    std::vector<uint8_t> topDown(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(width) * height * 4);
    FlipRows(topDown, width, height);
    return stbi_write_png(path.c_str(), width, height, 4, topDown.data(), width * 4) != 0;
}
