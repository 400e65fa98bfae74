// Between the program's bytes, UTF-8, and the UTF-16 of a Windows console.
// A console takes and gives characters, not bytes; these turn one into the
// other a call at a time, keeping what a call cuts in the middle of a
// character for the next call, so that a character survives however the
// calls fall.
#pragma once

#include "console/text.h"

namespace console::utf16 {

// UTF-16 units into UTF-8. A high surrogate at the end of the units waits
// for the low one that the next call brings; a surrogate without its other
// half becomes U+FFFD.
struct Decoder {
    char16_t high = 0;  // a high surrogate that the last call ended with

    // The most bytes that `units` units can become: three each, and three
    // for a high surrogate of the last call that no low one follows.
    static constexpr i64 max_bytes(i64 units) { return 3 * (units + 1); }

    // Converts `count` units into `out`, which has room for
    // max_bytes(count); gives the bytes written.
    i64 decode(const char16_t* units, i64 count, char* out);
};

// UTF-8 into UTF-16 units. An incomplete sequence at the end of the bytes
// waits for the rest that the next call brings; bytes that are no UTF-8
// become one U+FFFD for each longest part that could begin a character.
struct Encoder {
    unsigned char pending[3] = {};  // the start of a character the last call cut
    int pending_len = 0;

    struct Result {
        i64 units;     // units written
        i64 consumed;  // bytes taken, those kept for the next call included
    };

    // Converts whole characters from `bytes` into `out`, as many as fit in
    // `room` units (at least 2). Each byte gives at most one unit, and the
    // character that the last call cut at most two.
    Result encode(Text bytes, char16_t* out, i64 room);
};

}  // namespace console::utf16
