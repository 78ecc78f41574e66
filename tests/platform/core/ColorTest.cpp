/*
 * Checks colour parsing from and formatting to hex text, then blending and arithmetic on the
 * channels. Formatting clamps channels to the displayable range, while addition lets them exceed
 * it.
 */
#include <gtest/gtest.h>

#include "platform/core/Color.h"

TEST(ColorTest, FromHexParsesBothLengthsAndRejectsJunk)
{
    struct Case {
        const char* text;
        bool valid;
        Color expected;
    };
    // Six digits imply an alpha of 1. The space, minus sign and 0x cases have exactly the right
    // length, so they must fail on their characters; a general number parser could accept a sign
    // or prefix.
    const Case cases[] = {
        {"#FF0000", true, Color(1, 0, 0, 1)},
        {"#00ff0080", true, Color(0, 1, 0, 128.0f / 255.0f)},
        {"#336699", true, Color(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1)},
        {"#aBcDeF00", true, Color(0xAB / 255.0f, 0xCD / 255.0f, 0xEF / 255.0f, 0)},
        {"", false, {}},
        {"#", false, {}},
        {"FF0000", false, {}},     // missing '#'
        {"#FF000", false, {}},     // too short
        {"#FF00000", false, {}},   // between the two lengths
        {"#FF0000001", false, {}}, // too long
        {"#GG0000", false, {}},
        {"#FF 000", false, {}},
        {"#-10000", false, {}},
        {"#0x1234", false, {}},
    };
    for (const Case& c : cases) {
        std::optional<Color> parsed = Color::FromHex(c.text);
        // ASSERT ends the test on a mismatch, before an empty optional could be dereferenced.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
}

TEST(ColorTest, ToHexRoundTripsAndClamps)
{
    const char* samples[] = {"#000000FF", "#FFFFFF00", "#336699CC", "#0A0B0C0D"};
    // The samples use capitals and eight digits because that is what ToHex writes by default.
    for (const char* s : samples) EXPECT_EQ(Color::FromHex(s)->ToHex(), s);
    // 0.5 becomes 127.5 of 255 and rounds up to 128, hex 80.
    EXPECT_EQ(Color(2.0f, -1.0f, 0.5f, 1.0f).ToHex(), "#FF0080FF");
    EXPECT_EQ(Color(0, 0, 1, 0.5f).ToHex(false), "#0000FF");
    // NaN fails every ordered comparison, so a plain clamp may let it through; it must come out as
    // 00.
    EXPECT_EQ(Color(NAN, 0, 0, 1).ToHex(), "#000000FF");
}

TEST(ColorTest, ArithmeticLerpAndGrayscale)
{
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    // The blend factor is clamped to 0 to 1, so 3 gives the end colour and -1 the start.
    EXPECT_EQ(Color::Lerp(Color::black, Color::white, 3.0f), Color::white);
    EXPECT_EQ(Color::Lerp(Color::clear, Color::red, -1.0f), Color::clear);
    EXPECT_EQ(Color::white * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color(0.5f, 1, 0, 1) * Color(0.5f, 0.5f, 1, 0.5f), Color(0.25f, 0.5f, 0, 0.5f));
    // Both alphas are 1, and their sum stays 2.
    EXPECT_EQ(Color::red + Color::blue, Color(1, 0, 1, 2));
    EXPECT_NEAR(Color::white.grayscale(), 1.0f, 1e-6f);
    EXPECT_NEAR(Color::red.grayscale(), 0.299f, 1e-6f);
    EXPECT_EQ(Color::clear.a, 0.0f);
    EXPECT_EQ(Color().a, 1.0f);
}
