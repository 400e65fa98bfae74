// Line input and item splitting: one answer from standard input, cut at
// spaces into views of the caller's line buffer.
#pragma once

#include "console/sys.h"
#include "console/text.h"

namespace console {

inline constexpr i64 line_buffer_size = 2048;

// The items of one answer. The array is the caller's to release; the
// items view the line buffer that was read and own no bytes.
struct ItemList {
    Text* data = nullptr;
    i64 len = 0;

    void release();
};

struct SplitResult {
    ItemList list;
    bool out_of_memory;
};

// Reads one answer from `fd`, of the given kind, into `buf`: up to and
// including the first line feed, at most buf.len bytes, or what is left
// before end of input. Nothing after that line feed is consumed, except
// the rest of a message, which the kernel hands over whole or not at all.
// Returns the answer's length, 0 when nothing came (end of input or a
// failed read).
i64 read_answer(int fd, sys::InputKind kind, MutBytes buf);

// The answer less its closing line feed; any other last byte stays.
Text answer_text(const char* answer, i64 length);

// Cuts `text` at every `separator` byte into count(separator) + 1 items,
// taking exactly that many entries in one allocation. When the allocation
// fails the list is empty and `out_of_memory` is set.
SplitResult split(Text text, char separator);

// One answer from standard input, split at spaces. An answer of no bytes
// gives an empty list, and so does a failed allocation; nothing is shown.
ItemList getSpaceDelimetedItems(MutBytes line_buffer);

}  // namespace console
