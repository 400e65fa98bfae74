#include "console/number.h"

namespace console {

namespace {

int prefix_base(char letter) {
    switch (letter) {
        case 'b': return 2;
        case 'o': return 8;
        case 'd': return 10;
        case 'z': return 12;
        case 'x': return 16;
        default: return 0;
    }
}

}  // namespace

int _digit_value(char32_t character) {
    if (character >= '0' && character <= '9') return static_cast<int>(character - '0');
    if (character >= 'a' && character <= 'z') return static_cast<int>(character - 'a') + 10;
    if (character >= 'A' && character <= 'Z') return static_cast<int>(character - 'A') + 10;
    return 16;
}

ParseResult parse_int(Text text, int base, i64* consumed) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data);
    i64 at = 0;
    i64 end = text.len;
    if (consumed != nullptr) *consumed = 0;
    if (end == 0 || base == 1 || base < 0 || base > 16) return {0, false};

    // A lone "-" or "+" is no sign: it goes to the scan and stops it.
    bool negative = false;
    if (end >= 2 && (bytes[0] == '-' || bytes[0] == '+')) {
        negative = bytes[0] == '-';
        at = 1;
    }

    // A prefix counts only with at least one byte behind it.
    if (base == 0) {
        base = 10;
        if (end - at >= 3 && bytes[at] == '0') {
            int chosen = prefix_base(static_cast<char>(bytes[at + 1]));
            if (chosen != 0) {
                base = chosen;
                at += 2;
            }
        }
    }

    // Bytes of 128 and above begin no ASCII character, so treating each
    // as a non-digit stops the scan exactly where decoding UTF-8 would.
    uint64_t accumulator = 0;
    for (; at < end; ++at) {
        unsigned char byte = bytes[at];
        if (byte == '_') continue;
        int digit = _digit_value(byte);
        if (digit >= base) break;
        accumulator = accumulator * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (negative) accumulator = 0 - accumulator;

    if (consumed != nullptr) *consumed = at;
    return {static_cast<i64>(accumulator), at == end};
}

}  // namespace console
