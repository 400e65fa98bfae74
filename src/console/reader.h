// The line reader behind getSpaceDelimetedItems, declared apart from the
// game's interface so that the tests and fuzz targets can drive it with a
// descriptor and a read strategy of their choosing.
#pragma once

#include "console/sys.h"
#include "console/text.h"

namespace console {

// Reads one answer from `fd` into `buf`, the way `strategy` says: up to
// and including the first line feed, at most buf.len bytes, or what is
// left before end of input. Nothing after that line feed is consumed,
// except the rest of a message, which the kernel hands over whole or not
// at all. Returns the answer's length, 0 when nothing came (end of input
// or a failed read).
i64 read_answer(int fd, sys::ReadStrategy strategy, MutBytes buf);

// The answer less its closing line feed; any other last byte stays.
Text answer_text(const char* answer, i64 length);

}  // namespace console
