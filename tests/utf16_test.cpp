// UTF-8 to and from a console's UTF-16, whole and cut at every place: a
// character that a call cuts comes out whole from the next, and what is no
// UTF-8 or no UTF-16 shows as U+FFFD.
#include "console/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace console;

namespace {

struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// Each row both ways where both are right; the rows of bytes that are no
// UTF-8 go one way only.
const std::vector<Case> both_ways = {
    {"ASCII", "p1 p2\r\n", u"p1 p2\r\n"},
    {"two-, three- and four-byte characters", "Zo\xc3\xab \xc5\x82\xe2\x82\xac", u"Zo\u00eb \u0142\u20ac"},
    {"outside the Basic Multilingual Plane", "\xf0\x9f\x82\xa1!", u"\U0001F0A1!"},
    {"the highest character", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    {"a zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    // Each side of every boundary between the lengths of a character.
    {"the last of one byte, the first of two", "\x7f\xc2\x80", u"\u007f\u0080"},
    {"the last of two bytes, the first of three", "\xdf\xbf\xe0\xa0\x80", u"\u07ff\u0800"},
    {"either side of the surrogates", "\xed\x9f\xbf\xee\x80\x80", u"\ud7ff\ue000"},
    {"the last of one unit, the first of two", "\xef\xbf\xbf\xf0\x90\x80\x80", u"\uffff\U00010000"},
    {"the lowest low surrogate after another high one", "\xf0\x9f\x90\x80", u"\U0001F400"},
};

const std::vector<Case> not_utf8 = {
    {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
    {"a Latin-1 byte", "Zo\xeb!", u"Zo\uFFFD!"},
    {"a lead byte without its continuation", "\xc3z", u"\uFFFDz"},
    {"the start of a three-byte character, cut by a letter", "\xe2\x82z", u"\uFFFDz"},
    {"an overlong form", "\xc0\xaf", u"\uFFFD\uFFFD"},
    {"an overlong three-byte form", "\xe0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"a surrogate in UTF-8", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a byte no character starts with", "\xff\xfe", u"\uFFFD\uFFFD"},
};

const std::vector<Case> not_utf16 = {
    {"a lone high surrogate", "\xef\xbf\xbdz", u"\xd83cz"},
    {"a lone low surrogate", "a\xef\xbf\xbd", u"a\xdca1"},
    {"two high surrogates, then a low one", "\xef\xbf\xbd\xf0\x9f\x82\xa1", u"\xd83c\xd83c\xdca1"},
    {"each end of the surrogates, alone", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz\xef\xbf\xbdz",
     u"\xdc00\xdfff\xd800z\xdbffz"},
};

// Encodes `bytes` in two writes, cut after `cut` bytes, and then a write of
// one letter, which owes nothing to the character that a cut left waiting.
std::u16string encoded(const std::string& bytes, size_t cut) {
    utf16::Encoder encoder;
    std::u16string out;
    for (std::string part : {bytes.substr(0, cut), bytes.substr(cut), std::string("z")}) {
        char16_t units[64];
        auto made = encoder.encode({part.data(), static_cast<i64>(part.size())}, units, 64);
        EXPECT_EQ(made.consumed, static_cast<i64>(part.size()));
        EXPECT_LE(made.units, static_cast<i64>(part.size()) + 1);
        out.append(units, static_cast<size_t>(made.units));
    }
    return out;
}

std::string decoded(const std::u16string& units, size_t cut) {
    utf16::Decoder decoder;
    std::string out;
    for (std::u16string part : {units.substr(0, cut), units.substr(cut)}) {
        char bytes[256];
        i64 room = utf16::Decoder::max_bytes(static_cast<i64>(part.size()));
        i64 n = decoder.decode(part.data(), static_cast<i64>(part.size()), bytes);
        EXPECT_LE(n, room);
        out.append(bytes, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

TEST(Utf16, EncodesUtf8CutAnywhere) {
    for (const auto* table : {&both_ways, &not_utf8}) {
        for (const Case& c : *table) {
            for (size_t cut = 0; cut <= c.utf8.size(); ++cut)
                EXPECT_EQ(encoded(c.utf8, cut), c.utf16 + u"z") << c.what << ", cut after byte " << cut;
        }
    }
}

TEST(Utf16, DecodesUtf16CutAnywhere) {
    for (const auto* table : {&both_ways, &not_utf16}) {
        for (const Case& c : *table) {
            for (size_t cut = 0; cut <= c.utf16.size(); ++cut)
                EXPECT_EQ(decoded(c.utf16, cut), c.utf8) << c.what << ", cut after unit " << cut;
        }
    }
}

namespace {

// One write through an encoder: its bytes and room, and the units it
// gives and the bytes it takes.
struct Write {
    std::string bytes;
    i64 room;
    std::u16string units;
    i64 consumed;
};

struct Writes {
    const char* what;
    std::vector<Write> writes;
};

const Writes in_turn[] = {
    // A cut character waits, and its bytes count as written.
    {"a character cut twice",
     {{"a\xf0\x9f", 8, u"a", 3}, {"\x82", 8, u"", 1}, {"\xa1", 8, u"\U0001F0A1", 1}}},
    // What does not fit the room is not taken, and no character is cut.
    {"more than the room", {{"ab\xf0\x9f\x82\xa1", 3, u"ab", 2}, {"\xf0\x9f\x82\xa1", 2, u"\U0001F0A1", 4}}},
    // The first character of two units takes two, where one is left.
    {"two units where one is left",
     {{"a\xf0\x90\x80\x80", 2, u"a", 1}, {"\xf0\x90\x80\x80", 2, u"\U00010000", 4}}},
    // The last character of one unit fills the room.
    {"one unit where one is left", {{"a\xef\xbf\xbf!", 2, u"a\uffff", 4}, {"!", 2, u"!", 1}}},
};

}  // namespace

TEST(Utf16, WritesInTurn) {
    for (const Writes& c : in_turn) {
        utf16::Encoder encoder;
        for (const Write& w : c.writes) {
            char16_t units[8];
            auto made = encoder.encode({w.bytes.data(), static_cast<i64>(w.bytes.size())}, units, w.room);
            EXPECT_EQ(std::u16string(units, static_cast<size_t>(made.units)), w.units) << c.what;
            EXPECT_EQ(made.consumed, w.consumed) << c.what;
        }
    }
}
