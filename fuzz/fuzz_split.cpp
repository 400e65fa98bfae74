// Line input and splitting: answers taken from every kind of input in
// fuzzed chunks are the input's own bytes, each ends at its first line
// feed, and nothing past that line feed is consumed but the rest of a
// message. The items with single spaces between them rebuild the answer
// text, spaces + 1 of them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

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

// A console's answers, told apart from how its reads fall: its lines, a
// \r\n at a line's end one line feed, each cut at the buffer's length;
// a line that starts with Control-Z ends the input.
std::vector<std::string> console_answers(const std::string& input) {
    std::vector<std::string> answers;
    size_t at = 0;
    while (at < input.size()) {
        size_t feed = input.find('\n', at);
        size_t end = feed == std::string::npos ? input.size() : feed + 1;
        std::string line = input.substr(at, end - at);
        at = end;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.erase(line.size() - 2, 1);
        if (line[0] == '\x1a') break;
        for (size_t part = 0; part < line.size(); part += line_buffer_size)
            answers.push_back(line.substr(part, line_buffer_size));
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::reset();
    world.descriptor = fuzz::read_descriptor(in);
    WayOfReading way = way_of_reading(world.descriptor);
    // No failed reads here: every byte must come through.
    world.reads.steps = fuzz::read_script(in, 8, false);
    // Where a console ends its reads: at Enter, after line feeds typed or
    // pasted inside the line.
    if (way == WayOfReading::Console)
        for (uint8_t b : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4)))
            world.lines.push_back(1 + b * 16);
    world.input = in.ConsumeRemainingBytesAsString();

    char buf[line_buffer_size];
    static Input input;
    input = Input{0, way};
    if (way == WayOfReading::Console) {
        // What a console hands over past a line answers the next prompts,
        // so its answers are not what each one's reads took.
        std::vector<std::string> expected = console_answers(world.input);
        for (size_t answer = 0; answer <= expected.size() && answer < 64; ++answer) {
            i64 n = read_answer(input, {buf, sizeof buf});
            std::string want = answer < expected.size() ? expected[answer] : "";
            if (std::string(buf, static_cast<size_t>(n)) != want) abort();
            if (n == 0) break;
            check_split(answer_text(buf, n));
        }
        return 0;
    }
    for (int answers = 0; answers < 64; ++answers) {
        size_t start = world.input_at;
        i64 n = read_answer(input, {buf, sizeof buf});
        if (n == 0) {
            // Nothing came, so nothing was left, unless nothing can be read.
            bool readable = world.descriptor.kind != sys::FileKind::Unknown;
            if (readable && world.input_at != world.input.size()) abort();
            break;
        }
        if (n > line_buffer_size) abort();
        std::string taken = world.input.substr(start, world.input_at - start);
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
