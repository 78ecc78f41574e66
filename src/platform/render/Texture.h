// An RGBA8 image for materials and sprites, decoded on the CPU and uploaded by the renderer backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Asset.h"
#include "platform/render/UniqueVersion.h"
#include "platform/core/Color.h"

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Texture final : public Asset {
public:
    static constexpr int kMaxSize = 8192;

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4, rows from the bottom up as OpenGL takes them
    FilterMode filterMode = FilterMode::Trilinear;
    WrapMode wrapMode = WrapMode::Repeat;

    // Null with a warning when the size is out of range or the pixels do not match it.
    static std::shared_ptr<Texture> Create(int width, int height, std::vector<uint8_t> rgba);
    static std::shared_ptr<Texture> Solid(const Color& c);
    // PNG, JPEG or TGA bytes; null with `error` set when they cannot be decoded.
    static std::shared_ptr<Texture> Decode(const std::vector<uint8_t>& bytes, std::string& error);

    Color GetPixel(int x, int y) const;
    void MarkChanged() { changeVersion.Bump(); }
    uint64_t version() const { return changeVersion.value(); }

    // Mip levels skipped for every texture of the world (0 full resolution); the texture quality setting
    // raises it on weak devices. Interface images always draw at full resolution.
    static void SetMipLimit(int levels);
    static int mipLimit();

private:
    UniqueVersion changeVersion;
};
