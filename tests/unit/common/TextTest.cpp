/*
 * Fixes the byte-level behaviour of the Text helpers for case, white space, hex, UTF-8 checking
 * and cutting to length. Each test runs a table of inputs against exact expected bytes, written as
 * escapes so that the encoding is visible. Where the tables feed ill-formed UTF-8 to folding or
 * character prefixes, the output carries U+FFFD (EF BF BD) in its place, while trimming leaves
 * such bytes alone.
 */
#include "common/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantu::common {
namespace {

// The string with a null inside is built with an explicit length, because a plain literal would
// end at the null and leave "B" untested.
TEST(Text, AsciiLowercaseTouchesOnlyCapitalLetters) {
    struct Case {
        std::string text;
        std::string lowered;
    } cases[] = {
        {"", ""},
        {"HTTPS", "https"},
        {"WorkSpace.Vantu.EXAMPLE", "workspace.vantu.example"},
        {"already lower 09-_.", "already lower 09-_."},
        {"@[`{", "@[`{"},                            // the neighbours of A-Z and a-z
        {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // UTF-8 bytes pass through
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::asciiLowercase(c.text), c.lowered) << c.text;
}

TEST(Text, OneLineJoinsWhiteSpaceAndEndsLongTextWithAnEllipsis) {
    struct Case {
        std::string text;
        // Counts characters, not bytes, and leaves out the ellipsis: "abcdef" with 5 gives five
        // letters plus the ellipsis. In "abcd ef" the fifth character is the space, which is
        // dropped, so only four letters remain.
        std::size_t longest;
        std::string line;
    } cases[] = {
        {"", 5, ""},
        {" \t\r\n ", 5, ""},
        {"  Name?\n\n  Yours  ", 20, "Name? Yours"},
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcde\u2026"},
        {"abcd ef", 5, "abcd\u2026"},                               // no space before the ellipsis
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\u2026"},  // whole characters only
    };
    for (const auto& c : cases) EXPECT_EQ(Text::oneLine(c.text, c.longest), c.line) << c.text;
}

TEST(Text, HexDigitsAreTheSixteenOfEitherCase) {
    // The counter is an int so that it can reach 256 and end the loop. Where char is signed, the
    // cast makes values from 128 up negative, and those must be refused as well.
    for (int c = 0; c < 256; ++c) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(Text::isHexDigit(static_cast<char>(c)), hex) << c;
    }
}

// Small bytes keep their leading zero, as 0x0F gives "0f", and bytes from 0x80 up still give
// exactly two digits even where char is signed.
TEST(Text, LowercaseHexWritesTwoDigitsPerByte) {
    struct Case {
        std::string bytes;
        std::string hex;
    } cases[] = {
        {"", ""},
        {std::string("\0\x01\x0F\x10", 4), "00010f10"},
        {"\x7F\x80\xAB\xFF", "7f80abff"},
        {"az", "617a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::lowercaseHex(c.bytes), c.hex) << c.hex;
}

// One replacement stands for the longest start of a sequence that could still have become valid.
// E2 82 could have continued, so both bytes become one mark. In ED A0 80 the A0 may not follow ED,
// so each of the three bytes gets its own mark.
TEST(Text, Utf8IsCheckedStrictlyAndIllFormedSequencesAreReplacedOneByOne) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        std::string replaced;
    } cases[] = {
        {"empty", "", true, ""},
        {"ASCII with a null", std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation",
         "a\x80"
         "b",
         false,
         "a\xEF\xBF\xBD"
         "b"},
        {"invalid byte", "a\xFF", false, "a\xEF\xBF\xBD"},
        {"overlong form", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"truncated at the end", "ok\xE2\x82", false, "ok\xEF\xBF\xBD"},
        {"truncated before more", "\xE2\x82z", false, "\xEF\xBF\xBDz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::isValidUtf8(c.text), c.valid) << c.name;
        EXPECT_EQ(Text::withInvalidReplaced(c.text), c.replaced) << c.name;
    }
}

TEST(Text, WhitespaceTrimmedDropsUnicodeWhiteSpaceAtTheEndsOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"empty", "", ""},
        {"only white space", " \t\r\n\xC2\xA0\xE2\x80\xA8", ""},
        {"both ends", " \n key \t\r\n", "key"},
        {"inside kept", "  a b\n c  ", "a b\n c"},
        {"no-break and ideographic spaces", "\xC2\xA0\xE3\x80\x80x\xE2\x80\x83", "x"},
        {"a format character is no space", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
        {"stops at bytes that are no UTF-8", " \xFF x \x80 ", "\xFF x \x80"},
    };
    for (const auto& c : cases) {
        // The result is a view into c.text, not a copy, so the text has to outlive it. The range
        // check below proves this for results that are not empty.
        const std::string_view trimmed = Text::whitespaceTrimmed(c.text);
        EXPECT_EQ(trimmed, c.trimmed) << c.name;
        // A part of the text itself.
        EXPECT_TRUE(trimmed.empty() || (trimmed.data() >= c.text.data() &&
                                        trimmed.data() + trimmed.size() <= c.text.data() + c.text.size()))
            << c.name;
    }
}

// Folding can change the length and the letters, so the result is for comparing and not for
// display. Literals such as the one with ß are split because a hex escape takes in every hex digit
// after it, and the "e" would join \x9F.
TEST(Text, CaseFoldedComparesWithoutRegardToCase) {
    struct Case {
        std::string text;
        std::string folded;
    } cases[] = {
        {"", ""},
        {"Studio PROJECT", "studio project"},
        {"Stra\xC3\x9F"
         "e",
         "strasse"},  // ß folds to ss
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        {"\xCE\xA3\xCF\x82", "\xCF\x83\xCF\x83"},  // capital and final sigma alike
        {"a\xFF", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::caseFolded(c.text), c.folded) << c.text;
}

TEST(Text, PrefixesCutAtWholeCharactersOrWholeCodePoints) {
    // The man and the woman take two UTF-16 units each and the zero-width joiner between them
    // takes one.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // one cluster, five UTF-16 units
    // The same count is applied in both ways. For "a" and an emoji with count 2, two clusters hold
    // the whole text, but two units would end inside the surrogate pair, so the unit prefix steps
    // back to "a".
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::string characters;  // the first `count` clusters
        std::string units;       // the first `count` UTF-16 code units
    } cases[] = {
        {"empty", "", 3, "", ""},
        {"short enough", "abc", 3, "abc", "abc"},
        {"ASCII", "abcdef", 3, "abc", "abc"},
        {"combining mark stays with its letter", "e\xCC\x81x", 1, "e\xCC\x81", "e"},
        {"cluster of two pictures", family + "z", 1, family, ""},
        {"surrogate pair not split", "a\xF0\x9F\x98\x80", 2, "a\xF0\x9F\x98\x80", "a"},
        {"surrogate pair whole", "a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80"},
        {"zero", "abc", 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::prefixCharacters(c.text, c.count), c.characters) << c.name;
        EXPECT_EQ(Text::prefixUtf16(c.text, c.count), c.units) << c.name;
    }
    // The invalid byte counts as one character and comes out replaced, so the count of 2 is used
    // up before "b".
    EXPECT_EQ(Text::prefixCharacters("a\xFF"
                                     "b",
                                     2),
              "a\xEF\xBF\xBD");
    EXPECT_EQ(Text::utf16Length(""), 0u);
    // Three characters of one, two and three bytes take one UTF-16 unit each.
    EXPECT_EQ(Text::utf16Length("a\xC3\xA9\xE2\x82\xAC"), 3u);
    EXPECT_EQ(Text::utf16Length(family), 5u);
}

}  // namespace
}  // namespace vantu::common
