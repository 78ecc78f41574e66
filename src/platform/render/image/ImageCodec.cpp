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
