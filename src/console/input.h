// Line input and item splitting: one answer from standard input, cut at
// spaces into views of the caller's line buffer.
#pragma once

#include "console/list.h"
#include "console/text.h"

namespace console {

inline constexpr i64 line_buffer_size = 2048;

// The items of one answer: a list that is made at its full length and
// never grows. It is the caller's to release; the items view the line
// buffer that was read and own no bytes.
using ItemList = List<Text>;

struct SplitResult {
    ItemList list;
    bool out_of_memory;
};

// Cuts `text` at every `separator` byte into count(separator) + 1 items,
// taking exactly that many entries in one allocation. When the allocation
// fails the list is empty and `out_of_memory` is set.
SplitResult split(Text text, char separator);

// The answer less its closing line feed; any other last byte stays, so
// that input which ends without a line feed loses nothing.
Text answer_text(const char* answer, i64 length);

// One answer from standard input, split at spaces: the line up to and
// including its line feed, at most line_buffer.len bytes. Nothing after
// the line is consumed, but for the rest of a message, which a message
// socket hands over whole. An answer of no bytes gives an empty list, and
// so does a failed allocation; nothing is shown.
ItemList getSpaceDelimetedItems(MutBytes line_buffer);

}  // namespace console
