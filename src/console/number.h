// The score number parser: an optional sign, an optional lower-case base
// prefix (0b 0o 0d 0z 0x), then digits of the base with underscores
// anywhere among them. Reading stops quietly at the first other byte.
#pragma once

#include "console/text.h"

namespace console {

struct ParseResult {
    i64 value;  // always set: the longest well-formed leading part, or 0
    bool ok;    // true when every byte after the sign and prefix was read
};

// base 0 takes the base from the prefix (10 without one); a base from 2
// to 16 is fixed and takes no prefix; any other base reads nothing.
// (Above 16 the "no digit" value 16 would itself become a digit.)
// When `consumed` is given it receives the number of bytes read.
// Digits accumulate modulo 2^64 with no overflow test.
ParseResult parse_int(Text text, int base = 0, i64* consumed = nullptr);

// 0-9 for digits, 10-35 for letters of either case, 16 for anything else.
int _digit_value(char32_t character);

}  // namespace console
