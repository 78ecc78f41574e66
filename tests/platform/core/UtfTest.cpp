/*
 * These tests pin down the text helpers that take UTF-8 in and count, cut, compare, trim, split
 * and escape it. Most of them run a table of cases through one or two calls, so a new edge case is
 * usually one more row. Lengths and offsets are in UTF-16 units throughout, while the strings
 * themselves stay UTF-8 bytes. Ill-formed bytes are a normal input here: conversions turn them
 * into U+FFFD, trimming keeps them, and escaping spells them out. Literals such as "\xFE" "b" are
 * split because a hex escape would otherwise swallow the following letter as another digit.
 */
#include "platform/core/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <unicode/unistr.h>

#include "platform/core/Log.h"

TEST(UtfTest, LengthsCountUtf16UnitsAndInvalidBytesAsReplacements)
{
    struct Case { const char* name; std::string text; size_t length; bool valid; };
    // The number of replacements depends on how far a sequence was still legal. E4 B8 is a proper
    // start of a three-byte character, so the cut sequence counts once. ED may not be followed by
    // A0, nor F4 by 90, so there each byte counts alone and the lengths are 3 and 4. In "mixed",
    // a, б and 中 take one unit each and the emoji two, which gives 5.
    const Case cases[] = {
        {"empty", "", 0, true},
        {"ascii", "abc", 3, true},
        {"cyrillic", "привет", 6, true},
        {"chinese", "中文", 2, true},
        {"emoji", "\xF0\x9F\x98\x80", 2, true},
        {"mixed", "a😀б中", 5, true},
        {"embedded nul", std::string("a\0b", 3), 3, true},
        {"stray bytes", "a\xFF\xFE" "b", 4, false},
        {"cut sequence", "\xE4\xB8", 1, false},
        {"cut before ascii", "\xE4\xB8" "a", 2, false},
        {"lone continuation", "\x80" "a", 2, false},
        {"overlong", "\xC0\xAF", 2, false},
        {"encoded surrogate", "\xED\xA0\x80", 3, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf::IsValidUtf8(c.text), c.valid);
        EXPECT_EQ(Utf::Utf16Length(c.text), c.length);
        const std::u16string wide = Utf::ToUtf16(c.text);
        // The counted length and the real conversion must agree, also for ill-formed text, or
        // offsets computed from one would miss in the other.
        EXPECT_EQ(wide.size(), c.length);
        // ICU's own reading of the same bytes must agree.
        const auto icu = icu::UnicodeString::fromUTF8(icu::StringPiece(c.text.data(), int32_t(c.text.size())));
        // The length is passed explicitly because the text may hold a NUL, which would end a
        // pointer-only copy early.
        EXPECT_EQ(std::u16string(icu.getBuffer(), size_t(icu.length())), wide);

        const std::string back = Utf::ToUtf8(wide);
        // Going back always gives well-formed UTF-8, but the original bytes return only if they
        // were valid: a stray FF comes back as EF BF BD.
        EXPECT_TRUE(Utf::IsValidUtf8(back));
        if (c.valid) {
            EXPECT_EQ(back, c.text);
        }
    }
}

TEST(UtfTest, Utf16ToUtf8ReplacesUnpairedSurrogates)
{
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf::ToUtf8(u"\xD83D\xDE00"), "😀");
    EXPECT_EQ(Utf::ToUtf8(std::u16string(1, u'\xD83D')), fffd);
    // A trail surrogate followed by a lead is not a pair in that order, so each of the two is
    // replaced on its own.
    EXPECT_EQ(Utf::ToUtf8(u"a\xDE00\xD83D" u"b"), "a" + fffd + fffd + "b");
    // The first lead is followed by another lead and is replaced; the second must still be free to
    // join the trail after it.
    EXPECT_EQ(Utf::ToUtf8(u"\xD83D\xD83D\xDE00"), fffd + "😀");
    EXPECT_EQ(Utf::ToUtf8(u"привет 中文"), "привет 中文");
}

TEST(UtfTest, SubstringCountsUtf16UnitsAndNeverSplitsPairs)
{
    struct Case { std::string text; size_t start, length; std::string expected; };
    // In "a😀b" the units are a = 0, the emoji = 1 and 2, b = 3. Start 2 with length 2 therefore
    // covers the emoji's second half and b, and the half is dropped rather than replaced. In "😀😀"
    // units 1 and 2 are halves of different emoji, so nothing remains. With SIZE_MAX, start +
    // length would wrap round to 0, so the end has to be limited by what is left of the text.
    const Case cases[] = {
        {"héllo", 1, 3, "éll"},
        {"привет", 2, 3, "иве"},
        {"a😀b", 1, 2, "😀"},
        {"a😀b", 0, 2, "a"},       // end falls inside the pair
        {"a😀b", 2, 2, "b"},       // start falls inside the pair
        {"a😀b", 2, 0, ""},
        {"😀😀", 1, 2, ""},
        {"abc", 2, 100, "c"},
        {"abc", 5, 1, ""},
        {"abc", 1, SIZE_MAX, "bc"},
        {"a\xFF" "b", 1, 2, "\xEF\xBF\xBD" "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf::Utf16Substring(c.text, c.start, c.length), c.expected)
            << c.text << " from " << c.start << " length " << c.length;
}

TEST(UtfTest, CaseMappingCoversNonLatinScripts)
{
    EXPECT_EQ(Utf::ToLower("ПРИВЕТ"), "привет");
    EXPECT_EQ(Utf::ToUpper("привет, мир"), "ПРИВЕТ, МИР");
    EXPECT_EQ(Utf::ToLower("ÀÉÎ Abc 中文 😀"), "àéî abc 中文 😀");
    EXPECT_EQ(Utf::ToUpper("straße"), "STRASSE");  // full mapping: one letter becomes two
    EXPECT_EQ(Utf::ToLower("I"), "i");             // root locale, not Turkish
    EXPECT_EQ(Utf::ToLower(""), "");
    // Case mapping of ill-formed input must still give well-formed output.
    EXPECT_TRUE(Utf::IsValidUtf8(Utf::ToUpper("a\xFF" "b")));
}

TEST(UtfTest, CultureOrderDiffersFromOrdinal)
{
    // Ordinal order puts B (0x42) before a (0x61); culture order looks at the letter first and at
    // its case only to break a tie.
    EXPECT_LT(Utf::Compare("a", "B"), 0);
    EXPECT_LT(Utf::Compare("B", "c"), 0);
    EXPECT_LT(Utf::CompareOrdinal("B", "a"), 0);
    EXPECT_EQ(Utf::Compare("abc", "abc"), 0);
    EXPECT_EQ(Utf::Compare("\xC3\xA9", "e\xCC\x81"), 0);  // composed and decomposed é
    EXPECT_NE(Utf::CompareOrdinal("\xC3\xA9", "e\xCC\x81"), 0);

    std::vector<std::string> words = {"c", "B", "a", "A", "b"};
    std::sort(words.begin(), words.end(), [](const auto& x, const auto& y) { return Utf::Compare(x, y) < 0; });
    // Between equal letters the lower-case one comes first, so the result is fully determined even
    // though std::sort is not stable.
    EXPECT_EQ(words, (std::vector<std::string>{"a", "A", "b", "B", "c"}));
}

TEST(UtfTest, RussianWordsAndLocalesOrder)
{
    // Ё sorts with Е (U+0401 would come before every lower-case letter in code-unit order).
    const std::vector<std::string> expected = {"арбуз", "берёза", "Ёж", "ель", "Жук", "яблоко"};
    // Hyphen, underscore, bare language and empty name must all give the same order for these
    // words.
    for (const std::string locale : {"ru", "ru-RU", "ru_RU", ""}) {
        std::vector<std::string> words = {"яблоко", "Ёж", "Жук", "берёза", "ель", "арбуз"};
        std::sort(words.begin(), words.end(),
                  [&](const auto& x, const auto& y) { return Utf::Compare(x, y, locale) < 0; });
        EXPECT_EQ(words, expected) << "locale '" << locale << "'";
    }
    // The locale matters: Swedish puts ö after z, the root order puts it with o.
    EXPECT_GT(Utf::Compare("ö", "z", "sv"), 0);
    EXPECT_LT(Utf::Compare("ö", "z"), 0);
    // An unknown locale falls back to the root order instead of failing.
    EXPECT_LT(Utf::Compare("a", "B", "xx-not-a-locale"), 0);
}

TEST(UtfTest, CollatorsWorkOnSeveralThreads)
{
    // Each thread adds only to its own element, so no lock is needed. Expectations are checked
    // after the joins, on the main thread.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            // Even threads ask for German, where ö sorts before z, and odd ones for Swedish, where
            // it sorts after. Mixing the locales would show a collator handed to the wrong thread.
            // The result is compared with exactly 1 or -1, not just by sign.
            for (int i = 0; i < 200; ++i)
                wrong[t] += Utf::Compare("ö", "z", t % 2 ? "sv" : "de") != (t % 2 ? 1 : -1);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(UtfTest, OrdinalComparesUtf16Units)
{
    struct Case { std::string a, b; int sign; };
    // The two emoji share the lead D83D and differ only in the trail, DE00 against DE01. U+FF61
    // beats them because FF61 is greater than D83D, although its first UTF-8 byte, EF, is less
    // than F0.
    const Case cases[] = {
        {"", "", 0}, {"a", "b", -1}, {"abc", "ab", 1}, {"", "a", -1}, {"B", "a", -1},
        {"я", "Я", 1},
        // U+FF61 is above the lead surrogate of U+1F600 in UTF-16, though below it in UTF-8 bytes.
        {"\xEF\xBD\xA1", "😀", 1},
        {"😀", "😁", -1},
    };
    for (const Case& c : cases) {
        const int r = Utf::CompareOrdinal(c.a, c.b);
        // Only the sign is checked here, so the size of the result is left open; swapping the
        // arguments must flip it, and equal texts must give 0 both ways.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int reversed = Utf::CompareOrdinal(c.b, c.a);
        EXPECT_EQ((reversed > 0) - (reversed < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(UtfTest, TrimStripsUnicodeWhiteSpaceOnly)
{
    struct Case { std::string text, expected; };
    // Inner spaces stay, and a lone FF survives byte for byte: trimming does not repair text as
    // the conversions do.
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\v\f\r x\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", "x"},  // NBSP, ideographic space, line separator
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not white space
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is the byte order mark
        {"   ", ""},
        {"", ""},
        {" \xFF ", "\xFF"},
        {" при вет ", "при вет"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf::Trim(c.text), c.expected) << '"' << c.text << '"';
}

TEST(UtfTest, SplitKeepsEmptyFields)
{
    struct Case { std::string text; char separator; std::vector<std::string> fields; };
    // A text with n separators gives n + 1 fields, so "a,b," has three and an empty text has one
    // empty field, not none.
    const Case cases[] = {
        {"a@@b", '@', {"a", "", "b"}},
        {"", '@', {""}},
        {"@", '@', {"", ""}},
        {"a,b,", ',', {"a", "b", ""}},
        {"при,вет,中文", ',', {"при", "вет", "中文"}},
        {"abc", ',', {"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf::Split(c.text, c.separator), c.fields) << '"' << c.text << '"';

    LogCapture capture;
    // D0 is the first byte of both п and и, so splitting on it would tear characters apart. A
    // separator outside ASCII leaves the text whole and logs a warning.
    EXPECT_EQ(Utf::Split("при", '\xD0'), std::vector<std::string>{"при"});
    EXPECT_TRUE(capture.Contains("separator", LogLevel::Warning));
}

TEST(UtfTest, ControlCharactersAreFoundAndEscapedAndIllFormedBytesToo)
{
    struct Case {
        const char* what;
        std::string text;
        bool controls;
        std::string escaped;
    };
    // Newline, carriage return and tab get their short names; other escaped bytes become \x and
    // two lower-case hex digits, byte by byte, so U+0085 gives \xc2\x85. Ill-formed bytes are
    // escaped too but do not count as control characters. As a backslash is left alone, the
    // escaped text cannot be turned back without doubt: a typed \n looks the same as an escaped
    // newline.
    const Case cases[] = {
        {"plain", "Alice", false, "Alice"},
        {"Cyrillic and emoji stay", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xF0\x9F\x98\x80", false,
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xF0\x9F\x98\x80"},
        {"newline forges a line", "bob\n12:00:00 [info] admin", true, "bob\\n12:00:00 [info] admin"},
        {"NUL cuts a line", std::string("ev\0il", 5), true, "ev\\x00il"},
        {"carriage return and tab", "a\rb\tc", true, "a\\rb\\tc"},
        {"escape sequence", "\x1B[2J", true, "\\x1b[2J"},
        {"delete", "a\x7F", true, "a\\x7f"},
        {"C1 control, two bytes", "a\xC2\x85" "b", true, "a\\xc2\\x85b"},
        {"stray byte", "a\xFF" "b", false, "a\\xffb"},
        {"sequence cut short", "a\xF0\x9F", false, "a\\xf0\\x9f"},
        {"backslash is left as it is", "C:\\x", false, "C:\\x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf::HasControlCharacters(c.text), c.controls) << c.what;
        EXPECT_EQ(Utf::Escape(c.text), c.escaped) << c.what;
    }
}
