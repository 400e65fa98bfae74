#include "console/input.h"

#include <string.h>

#include "console/heap.h"
#include "console/reader.h"

namespace console {

Text answer_text(const char* answer, i64 length) {
    if (length > 0 && answer[length - 1] == '\n') --length;
    return {answer, length};
}

SplitResult split(Text text, char separator) {
    i64 count = 1;
    for (i64 i = 0; i < text.len; ++i) count += text.data[i] == separator;

    auto* items = static_cast<Text*>(heap::allocate(static_cast<size_t>(count) * sizeof(Text)));
    if (items == nullptr) return {ItemList{}, true};

    const char* at = text.data;
    const char* end = text.data + text.len;
    for (i64 i = 0; i + 1 < count; ++i) {
        // Counted above, so every search finds its separator. An empty
        // item (two separators in a row, as a line of spaces is made of)
        // needs no search.
        const auto* cut =
            *at == separator ? at
                             : static_cast<const char*>(memchr(at, separator, static_cast<size_t>(end - at)));
        items[i] = Text(at, cut - at);
        at = cut + 1;
    }
    items[count - 1] = Text(at, end - at);
    return {ItemList{items, count, count}, false};
}

ItemList getSpaceDelimetedItems(MutBytes line_buffer) {
    i64 length = read_stdin_answer(line_buffer);
    if (length == 0) return ItemList{};
    return split(answer_text(line_buffer.data, length), ' ').list;
}

}  // namespace console
