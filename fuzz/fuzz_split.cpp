// Line input and splitting: answers taken from every kind of input in
// fuzzed chunks are the input's own bytes, each ends at its first line
// feed, and nothing past that line feed is consumed but the rest of a
// message. The items with single spaces between them rebuild the answer
// text, spaces + 1 of them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "console/input.h"
#include "console/reader.h"
#include "scripts.h"

using namespace console;
using fake::world;

namespace {

void check_split(Text text) {
    SplitResult r = split(text, ' ');
    if (r.out_of_memory) return;
    int64_t spaces = 0;
    for (int64_t i = 0; i < text.len; ++i) spaces += text.data[i] == ' ';
    if (r.list.len != spaces + 1) abort();

    const char* at = text.data;
    for (int64_t i = 0; i < r.list.len; ++i) {
        Text item = r.list.data[i];
        if (item.data != at || memchr(item.data, ' ', static_cast<size_t>(item.len)) != nullptr) abort();
        at += item.len;
        if (i + 1 < r.list.len && *at++ != ' ') abort();
    }
    if (at != text.data + text.len) abort();
    r.list.release();
}

// One read is a unit, of which only the first line is kept.
bool loses_the_rest(WayOfReading way) {
    return way == WayOfReading::OneRead;
}

// A terminal hands over whole lines, a line feed inside a line included,
// so only elsewhere does an answer hold a line feed only as its last byte.
bool lines_whole(WayOfReading way) {
    return way == WayOfReading::Terminal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::reset();
    world.descriptor = fuzz::read_descriptor(in);
    WayOfReading way = way_of_reading(world.descriptor);
    // No failed reads here: every byte must come through.
    world.reads.steps = fuzz::read_script(in, 8, false);
    world.input = in.ConsumeRemainingBytesAsString();

    char buf[line_buffer_size];
    for (int answers = 0; answers < 64; ++answers) {
        size_t start = world.input_at;
        i64 n = read_answer(0, way, {buf, sizeof buf});
        if (n == 0) {
            // Nothing came, so nothing was left, unless nothing can be read
            // or a console's line began with its end-of-input key.
            bool readable = world.descriptor.kind != sys::FileKind::Unknown;
            bool end_key =
                way == WayOfReading::Console && world.input_at > start && world.input[start] == '\x1a';
            if (readable && !end_key && world.input_at != world.input.size()) abort();
            break;
        }
        if (n > line_buffer_size) abort();
        // From a console, a \r\n that ends the line is one line feed.
        std::string taken = world.input.substr(start, world.input_at - start);
        if (way == WayOfReading::Console && taken.size() >= 2 &&
            taken.compare(taken.size() - 2, 2, "\r\n") == 0)
            taken.erase(taken.size() - 2, 1);
        if (taken.compare(0, static_cast<size_t>(n), buf, static_cast<size_t>(n)) != 0) abort();
        // An answer holds a line feed only as its last byte.
        const void* feed = memchr(buf, '\n', static_cast<size_t>(n));
        if (!lines_whole(way) && feed != nullptr && feed != buf + n - 1) abort();
        if (loses_the_rest(way) ? taken.size() < static_cast<size_t>(n)
                                : taken.size() != static_cast<size_t>(n))
            abort();
        check_split(answer_text(buf, n));
    }
    check_split(Text(world.input.data(), static_cast<int64_t>(world.input.size())));
    return 0;
}
