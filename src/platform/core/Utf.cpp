/*
 * Reads UTF-8 one code point at a time through ICU's decoding macros, and counts, cuts, compares
 * or re-encodes the result so that positions follow UTF-16 code units. Functions that may replace
 * bad input decode through a helper that yields U+FFFD; those that must tell bad bytes from a
 * genuine U+FFFD use U8_NEXT directly and test for a negative result. Case mapping and
 * culture-aware comparison hand the text to ICU after a length check, and comparison falls back to
 * ordinal order whenever ICU cannot serve. The only state kept here between calls is a per-thread
 * collator cache, so it needs no lock.
 */
#include "platform/core/Utf.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/core/Log.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Next code point starting at byte i, which is advanced past it; U+FFFD for an ill-formed subsequence.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    // The bytes must be unsigned: where char is signed, a byte from 0x80 up would read as
    // negative.
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const size_t length = s.size();
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    return static_cast<char32_t>(c);
}

// Expects a code point that is not a surrogate; the callers turn surrogates into U+FFFD first. The
// first byte carries the length mark and top bits, each later byte six more: U+00E9 gives 0xC0 | 3
// = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t Utf16Width(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// Walks UTF-8 text as a sequence of UTF-16 code units without building the UTF-16 string.
class Utf16Units {
public:
    explicit Utf16Units(std::string_view text) : text(text) {}

    bool Next(char16_t& unit) {
        // Zero can mark "nothing pending" because a low surrogate lies in 0xDC00-0xDFFF. This test
        // must precede the end check, or a pair at the very end of the text would lose its second
        // half.
        if (pendingLow != 0) {
            unit = pendingLow;
            pendingLow = 0;
            return true;
        }
        if (offset >= text.size()) return false;
        const char32_t c = NextCodePoint(text, offset);
        // One code point beyond U+FFFF becomes two units over two calls: U+1F600 returns 0xD83D
        // now and keeps 0xDE00 for the next call.
        if (c >= 0x10000) {
            unit = static_cast<char16_t>(U16_LEAD(c));
            pendingLow = static_cast<char16_t>(U16_TRAIL(c));
        } else {
            unit = static_cast<char16_t>(c);
        }
        return true;
    }

private:
    std::string_view text;
    size_t offset = 0;
    char16_t pendingLow = 0;
};

// ICU takes int32_t lengths; longer text is refused rather than silently cut.
bool FitsIcu(std::string_view text, const char* operation) {
    if (text.size() <= static_cast<size_t>(INT32_MAX)) return true;
    Log::Warning(std::string("Utf::") + operation + ": text longer than 2 GiB ignored");
    return false;
}

// The cast to int32_t holds only for text that has passed FitsIcu, so callers check first.
icu::UnicodeString ToIcu(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// Collators are costly to open, so each thread keeps the ones it has used. Locale names may come
// from content, so the cache is bounded; a failed locale is cached as null to warn only once.
constexpr size_t kMaxCachedCollators = 16;
thread_local std::unordered_map<std::string, std::unique_ptr<icu::Collator>> collators;

// The cache owns the returned collator. The pointer lasts until a later miss on this thread finds
// the cache full, so use it at once and don't store it. Null means the locale has no usable
// collator.
icu::Collator* CollatorFor(const std::string& locale) {
    if (auto it = collators.find(locale); it != collators.end()) return it->second.get();
    // Reached only on a miss, so known locales never trigger it. The 17th distinct name empties
    // the whole cache, including remembered failures, which may then warn again.
    if (collators.size() >= kMaxCachedCollators) collators.clear();

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.empty() ? icu::Locale::getRoot() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    if (U_SUCCESS(status) && collator) {
        // Composed and decomposed accents must compare equal, as they do in the game's own strings.
        collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    }
    // Also catches a failure to switch normalization on, so a collator that would treat composed
    // and decomposed accents differently is dropped, not used.
    if (U_FAILURE(status) || !collator) {
        Log::Warning("Utf::Compare: no collator for locale '" + locale + "' (" + u_errorName(status) +
                     "), using ordinal order");
        collator.reset();
    }
    // Taken before the move below, which leaves the local pointer empty.
    icu::Collator* result = collator.get();
    collators.emplace(locale, std::move(collator));
    return result;
}

}  // namespace

bool Utf::IsValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Negative means ill-formed. A U+FFFD properly encoded in the text is positive and passes,
        // which decoding with NextCodePoint could not tell apart.
        if (c < 0) return false;
    }
    return true;
}

namespace {
// The c >= 0 test keeps U8_NEXT's negative result for ill-formed bytes from counting as a control
// character.
bool IsControl(UChar32 c) { return (c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F); }
}  // namespace

bool Utf::HasControlCharacters(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        UChar32 c;
        U8_NEXT(bytes, i, utf8.size(), c);
        if (IsControl(c)) return true;
    }
    return false;
}

std::string Utf::Escape(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    auto byteEscape = [](std::string& out, uint8_t b) {
        out += "\\x";
        out += hex[b >> 4];
        out += hex[b & 15];
    };
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, text.size(), c);
        if (c < 0) {
            // One ill-formed subsequence can span several bytes, and each gets its own \xNN.
            for (size_t k = start; k < i; ++k) byteEscape(out, bytes[k]);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (IsControl(c)) {
            // Escapes the encoded bytes, not the code point: U+0085 is stored as C2 85 and comes
            // out as \xc2\x85.
            for (size_t k = start; k < i; ++k) byteEscape(out, bytes[k]);
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

size_t Utf::Utf16Length(std::string_view utf8) {
    size_t count = 0;
    for (size_t i = 0; i < utf8.size();) count += Utf16Width(NextCodePoint(utf8, i));
    return count;
}

std::u16string Utf::ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes: four bytes give
    // two units, shorter ones give one.
    out.reserve(utf8.size());
    Utf16Units units(utf8);
    char16_t unit;
    while (units.Next(unit)) out += unit;
    return out;
}

std::string Utf::ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        char32_t c = unit;
        // The bounds test comes before the read of the next unit, so a high surrogate at the end
        // falls through to the replacement branch.
        if (U16_IS_LEAD(unit) && i + 1 < utf16.size() && U16_IS_TRAIL(utf16[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(unit, utf16[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(unit)) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf::Utf16Substring(std::string_view utf8, size_t start, size_t length) {
    // Saturates instead of wrapping, so a length of SIZE_MAX means "to the end" for any start.
    const size_t end = length > SIZE_MAX - start ? SIZE_MAX : start + length;
    std::string out;
    size_t position = 0;  // in UTF-16 units
    for (size_t i = 0; i < utf8.size() && position < end;) {
        const char32_t c = NextCodePoint(utf8, i);
        const size_t width = Utf16Width(c);
        // A character is kept only if all its units lie in [start, end). With "a", U+1F600, "b"
        // and the range 0 to 2, the middle character covers units 1 and 2, ends at 3 and is
        // dropped, leaving "a".
        if (position >= start && position + width <= end) AppendUtf8(out, c);
        position += width;
    }
    return out;
}

std::string Utf::ToLower(std::string_view utf8) {
    // Text too long for ICU comes back with its case unchanged.
    if (!FitsIcu(utf8, "ToLower")) return std::string(utf8);
    std::string out;
    ToIcu(utf8).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string Utf::ToUpper(std::string_view utf8) {
    if (!FitsIcu(utf8, "ToUpper")) return std::string(utf8);
    std::string out;
    ToIcu(utf8).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

int Utf::Compare(std::string_view a, std::string_view b, const std::string& locale) {
    // Ordinal comparison walks the text with size_t offsets, so it still works for lengths ICU
    // cannot take.
    if (!FitsIcu(a, "Compare") || !FitsIcu(b, "Compare")) return CompareOrdinal(a, b);
    icu::Collator* collator = CollatorFor(locale);
    if (!collator) return CompareOrdinal(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                          icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                          status);
    if (U_FAILURE(status)) {
        Log::Warning(std::string("Utf::Compare: collation failed (") + u_errorName(status) + "), using ordinal order");
        return CompareOrdinal(a, b);
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

int Utf::CompareOrdinal(std::string_view a, std::string_view b) {
    Utf16Units left(a), right(b);
    for (;;) {
        char16_t x = 0, y = 0;
        // Both sides advance before either result is tested, which keeps them in step. If one text
        // is a prefix of the other, the shorter sorts first: "ab" against "abc" gives -1.
        const bool hasX = left.Next(x);
        const bool hasY = right.Next(y);
        if (!hasX || !hasY) return hasX ? 1 : (hasY ? -1 : 0);
        if (x != y) return x < y ? -1 : 1;
    }
}

std::string Utf::Trim(std::string_view utf8) {
    // Starting with begin at the size and end at 0 makes empty or all-white text meet begin >= end
    // below. For "  a b ", begin becomes 2 and end moves to 3, then 5, so the inner space stays.
    size_t begin = utf8.size();
    size_t end = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t at = i;
        const char32_t c = NextCodePoint(utf8, i);
        if (!u_isUWhiteSpace(static_cast<UChar32>(c))) {
            if (begin == utf8.size()) begin = at;
            end = i;
        }
    }
    if (begin >= end) return {};
    return std::string(utf8.substr(begin, end - begin));
}

std::vector<std::string> Utf::Split(std::string_view utf8, char separator) {
    if (static_cast<unsigned char>(separator) >= 0x80) {
        Log::Warning("Utf::Split: separator must be an ASCII character");
        return {std::string(utf8)};
    }
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        // A byte search is enough: in UTF-8 an ASCII byte never occurs inside a longer sequence.
        const size_t at = utf8.find(separator, from);
        if (at == std::string_view::npos) {
            // After a trailing separator, from equals the size; substr accepts that and gives the
            // last, empty field.
            fields.emplace_back(utf8.substr(from));
            return fields;
        }
        fields.emplace_back(utf8.substr(from, at - from));
        from = at + 1;
    }
}
