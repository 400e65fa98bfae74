#include "console/utf16.h"

#include <string.h>

namespace console::utf16 {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char* put_utf8(char32_t code, char* out) {
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code < 0x80) {
        *out++ = byte(code);
    } else if (code < 0x800) {
        *out++ = byte(0xC0 | code >> 6);
        *out++ = byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = byte(0xE0 | code >> 12);
        *out++ = byte(0x80 | (code >> 6 & 0x3F));
        *out++ = byte(0x80 | (code & 0x3F));
    } else {
        *out++ = byte(0xF0 | code >> 18);
        *out++ = byte(0x80 | (code >> 12 & 0x3F));
        *out++ = byte(0x80 | (code >> 6 & 0x3F));
        *out++ = byte(0x80 | (code & 0x3F));
    }
    return out;
}

i64 units_of(char32_t code) {
    return code < 0x10000 ? 1 : 2;
}

char16_t* put_utf16(char32_t code, char16_t* out) {
    if (code < 0x10000) {
        *out++ = static_cast<char16_t>(code);
    } else {
        code -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    return out;
}

// The character that `count` bytes start with: its code and how many bytes
// it took. Length 0: the bytes are the right start of a character that
// goes on past them. A byte that cannot go on a character ends the bytes
// taken for U+FFFD before it, so that it starts the next character
// itself: no surrogate, nothing above U+10FFFF, no overlong form.
struct Decoded {
    char32_t code;
    i64 length;
};

Decoded first_character(const unsigned char* bytes, i64 count) {
    unsigned char lead = bytes[0];
    if (lead < 0x80) return {lead, 1};
    i64 follow = 0;
    char32_t code = 0;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        code = lead & 0x0Fu;
        if (lead == 0xE0) lowest = 0xA0;
        if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        code = lead & 0x07u;
        if (lead == 0xF0) lowest = 0x90;
        if (lead == 0xF4) highest = 0x8F;
    } else {
        return {replacement, 1};
    }
    for (i64 i = 1; i <= follow; ++i) {
        if (i >= count) return {0, 0};
        unsigned char next = bytes[i];
        if (next < lowest || next > highest) return {replacement, i};
        lowest = 0x80;
        highest = 0xBF;
        code = code << 6 | (next & 0x3Fu);
    }
    return {code, follow + 1};
}

}  // namespace

i64 Decoder::decode(const char16_t* units, i64 count, char* out) {
    char* at = out;
    for (i64 i = 0; i < count; ++i) {
        char16_t unit = units[i];
        if (high != 0) {
            char32_t first = high;
            high = 0;
            if (is_low(unit)) {
                at = put_utf8(0x10000 + ((first - 0xD800) << 10) + (unit - 0xDC00u), at);
                continue;
            }
            at = put_utf8(replacement, at);
        }
        if (is_high(unit)) {
            high = unit;
        } else {
            at = put_utf8(is_low(unit) ? replacement : unit, at);
        }
    }
    return at - out;
}

Encoder::Result Encoder::encode(Text bytes, char16_t* out, i64 room) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data);
    char16_t* at = out;
    i64 taken = 0;
    if (pending_len > 0) {
        // The cut character first, from its start and the new bytes.
        unsigned char joined[4];
        i64 added = bytes.len < 4 - pending_len ? bytes.len : 4 - pending_len;
        memcpy(joined, pending, static_cast<size_t>(pending_len));
        memcpy(joined + pending_len, in, static_cast<size_t>(added));
        Decoded first = first_character(joined, pending_len + added);
        if (first.length == 0) {
            memcpy(pending + pending_len, in, static_cast<size_t>(added));
            pending_len += static_cast<int>(added);
            return {0, bytes.len};
        }
        // What waited was the right start of a character, so whatever ends
        // it ends at or after the new bytes' start.
        at = put_utf16(first.code, at);
        taken = first.length - pending_len;
        pending_len = 0;
    }
    while (taken < bytes.len) {
        Decoded next = first_character(in + taken, bytes.len - taken);
        if (next.length == 0) {
            pending_len = static_cast<int>(bytes.len - taken);
            memcpy(pending, in + taken, static_cast<size_t>(pending_len));
            taken = bytes.len;
            break;
        }
        if (at - out + units_of(next.code) > room) break;
        at = put_utf16(next.code, at);
        taken += next.length;
    }
    return {at - out, taken};
}

}  // namespace console::utf16
