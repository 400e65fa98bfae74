/*
 * Checks integer parsing and the digit lookup against expected results. Most inputs sit in one
 * table that a single loop feeds through a small wrapper with base 0, where a prefix in the text
 * picks the base. Separate checks cover the consumed count, explicitly given bases and single
 * characters. The tests share only constant data, so they can run in any order.
 */
#include "console/number.h"

#include <gtest/gtest.h>

#include <string>

using namespace console;

namespace {

struct Case {
    std::string text;
    // Compared even when ok is false: it is then what was read before the stop, such as 12 for
    // "12abc".
    i64 value;
    bool ok;
};

ParseResult parse(const std::string& s, int base = 0, i64* consumed = nullptr) {
    // The length is passed explicitly, so the end of the text does not depend on a terminator.
    return parse_int(Text(s.data(), static_cast<i64>(s.size())), base, consumed);
}

const std::string twenty_nines(20, '9');

}  // namespace

TEST(ParseInt, ScoreSyntax) {
    // Overflow is no failure: values wrap modulo 2^64. Twenty nines are 10^20 - 1, and taking away
    // 5 * 2^64 leaves 7766279631452241919. An underscore adds nothing to the value but satisfies
    // the need for a digit, so "0x_" passes where "0x" fails.
    const Case cases[] = {
        {"", 0, false},
        {"0", 0, true},
        {"42", 42, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"-", 0, false},
        {"+", 0, false},
        {"--5", 0, false},
        {"007", 7, true},
        {"010", 10, true},
        {"0x1F", 31, true},
        {"0x1f", 31, true},
        {"0X1F", 0, false},
        {"-0x1F", -31, true},
        {"0x-1F", 0, false},
        {"0b101", 5, true},
        {"0B101", 0, false},
        {"0o17", 15, true},
        {"0z10", 12, true},
        {"0zBb", 143, true},
        {"0d12", 12, true},
        {"0d1F", 1, false},
        {"0x", 0, false},
        {"-0x", 0, false},
        {"0x1", 1, true},
        {"0x_", 0, true},
        {"0xg", 0, false},
        {"0b102", 2, false},
        {"1_000", 1000, true},
        {"_5", 5, true},
        {"_", 0, true},
        {"0x_FF", 255, true},
        {"_0x1F", 0, false},
        {"12abc", 12, false},
        {"abc", 0, false},
        {"12.5", 12, false},
        {"1e3", 1, false},
        {"5\r", 5, false},
        {"-5\r", -5, false},
        {"\t5", 0, false},
        {"\xef\xbc\x95", 0, false},  // full-width five
        {"1\xff", 1, false},
        {twenty_nines, 7766279631452241919, true},
        {"-" + twenty_nines, -7766279631452241919, true},
        {"9223372036854775807", INT64_MAX, true},
        {"9223372036854775808", INT64_MIN, true},
        {"-9223372036854775808", INT64_MIN, true},
        {"18446744073709551615", -1, true},
        {"18446744073709551616", 0, true},
        {"0xFFFFFFFFFFFFFFFF", -1, true},
        // At the edges: prefixes behind signs, lone prefixes, wrap-around.
        {"+0b11", 3, true},
        {"-0z_b", -11, true},
        {"-0", 0, true},
        {"0b", 0, false},
        {"-0b1", -1, true},
        {"0x10000000000000000", 0, true},
        {"-0x8000000000000000", INT64_MIN, true},
        {"0o1777777777777777777777", -1, true},
        {"0z", 0, false},
        {"00x1", 0, false},
        {"1 2", 1, false},
        {"\x80", 0, false},
        {"7\xc3\xa9", 7, false},
        {"0d", 0, false},
        {"0d_", 0, true},
        {"1__2__", 12, true},
        {"+-1", 0, false},
    };
    for (const Case& c : cases) {
        ParseResult r = parse(c.text);
        EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
    }
}

TEST(ParseInt, ConsumedCountAndFixedBase) {
    // Starts at a value no count can have, so a call that leaves it unwritten shows up.
    i64 consumed = -1;
    EXPECT_EQ(parse("-0x1Fz", 0, &consumed).value, -31);
    // Sign, two prefix characters and two digits; the z is not counted.
    EXPECT_EQ(consumed, 5);
    EXPECT_EQ(parse("", 0, &consumed).value, 0);
    EXPECT_EQ(consumed, 0);

    // A fixed base takes no prefix.
    EXPECT_EQ(parse("ff", 16).value, 255);
    // The x is no base 16 digit, so reading stops after the leading zero.
    EXPECT_EQ(parse("0x10", 16).value, 0);
    EXPECT_EQ(parse("-101", 2).value, -5);
    ParseResult bad = parse("12", 37);
    EXPECT_EQ(bad.value, 0);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(parse("12", 1).ok);
}

TEST(DigitValue, DigitsLettersAndEverythingElse) {
    EXPECT_EQ(_digit_value('0'), 0);
    EXPECT_EQ(_digit_value('9'), 9);
    EXPECT_EQ(_digit_value('a'), 10);
    EXPECT_EQ(_digit_value('Z'), 35);
    // 16 lies above the digits of each base the table's prefixes select, the largest being 16
    // itself with digits 0 to 15.
    for (char32_t other : {U'_', U' ', U'/', U':', U'@', U'[', U'`', U'{', U'\xe9', U'\xff10', U'\x10ffff'})
        EXPECT_EQ(_digit_value(other), 16);
}
