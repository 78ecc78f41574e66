// Image file decoding and PNG writing (the only code that includes the stb image libraries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ImageCodec {
public:
    // Decodes to RGBA8 with the bottom row first; false with `error` set on bad or unsupported data.
    static bool Decode(const std::vector<uint8_t>& bytes, int& width, int& height, std::vector<uint8_t>& rgba,
                       std::string& error);
    // Writes RGBA8 given bottom row first (as glReadPixels returns it) as a PNG; false on a write failure.
    static bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
};
