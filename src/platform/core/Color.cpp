/*
 * Converts colours to and from hex text, two digits per channel.
 */
#include "platform/core/Color.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> Color::FromHex(std::string_view text) {
    // The length is tested first, so empty text never reaches text[0].
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // Alpha starts at 1 and stays there when only six digits are given.
    float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    size_t count = (text.size() - 1) / 2;
    for (size_t i = 0; i < count; ++i) {
        int hi = HexDigit(text[1 + i * 2]);
        int lo = HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // In "#FF8000" the green pair 80 gives 8 * 16 + 0 = 128, or about 0.502.
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color(channels[0], channels[1], channels[2], channels[3]);
}

std::string Color::ToHex(bool includeAlpha) const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "#";
    const float channels[4] = {r, g, b, a};
    for (int i = 0; i < (includeAlpha ? 4 : 3); ++i) {
        // NaN clamps to 0 via the saturating rounding.
        int v = Mathf::Clamp(Mathf::RoundToInt(Mathf::Clamp01(channels[i]) * 255.0f), 0, 255);
        // High four bits first, then the low four: 0.2 becomes 51, which is 3 * 16 + 3 and prints
        // as "33".
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}
