// UTF-8 strings as the game sees them: UTF-16 lengths and substrings, ICU case mapping and culture-aware order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// All functions take and return UTF-8. Ill-formed input never fails: each maximal ill-formed
// subsequence (a stray byte, or a sequence cut short) reads as one U+FFFD, as ICU and .NET read it.
class Utf {
public:
    static bool IsValidUtf8(std::string_view text);
    // True when the text holds a control character (U+0000-U+001F, U+007F-U+009F), well-formed or not.
    static bool HasControlCharacters(std::string_view utf8);
    // The text with every control character and every ill-formed byte written as \n, \r, \t or \xNN, so that
    // outside text can neither cut a log line nor forge one. Well-formed text without controls comes back as is.
    static std::string Escape(std::string_view text);

    // Length in UTF-16 code units, the way the game's string lengths and indices count.
    static size_t Utf16Length(std::string_view utf8);
    static std::u16string ToUtf16(std::string_view utf8);
    // Unpaired surrogates become U+FFFD.
    static std::string ToUtf8(std::u16string_view utf16);

    // Substring by UTF-16 code units, clamped to the text. A surrogate pair cut by either end is dropped.
    static std::string Utf16Substring(std::string_view utf8, size_t start, size_t length);

    // Case mapping with the root locale (no Turkish dotless i and the like).
    static std::string ToLower(std::string_view utf8);
    static std::string ToUpper(std::string_view utf8);

    // Culture-aware order (ICU collator; root order when locale is empty). Returns <0, 0 or >0.
    static int Compare(std::string_view a, std::string_view b, const std::string& locale = "");
    // Order of UTF-16 code units, which differs from UTF-8 byte order above U+D7FF.
    static int CompareOrdinal(std::string_view a, std::string_view b);

    // Strips Unicode White_Space from both ends, as C# String.Trim does. U+200B (zero-width space)
    // and U+FEFF are not White_Space and stay.
    static std::string Trim(std::string_view utf8);
    // Splits at every separator and keeps empty fields: "a@@b" gives 3 fields, "" gives one empty field.
    // The separator must be ASCII; a byte above 0x7F would cut characters apart.
    static std::vector<std::string> Split(std::string_view utf8, char separator);
};
