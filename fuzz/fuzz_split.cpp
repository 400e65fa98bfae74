// Line input and splitting: answers taken in fuzzed chunks lose and add no
// byte, each ends at its first line feed, and the items with single
// spaces between them rebuild the answer text, spaces + 1 of them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "console/input.h"
#include "fake_system.h"

using namespace console;
using fake::world;

namespace {

void check_split(Text text) {
    SplitResult r = split(text, ' ');
    if (r.out_of_memory) return;
    int64_t spaces = 0;
    for (int64_t i = 0; i < text.len; ++i) spaces += text.data[i] == ' ';
    if (r.list.count != spaces + 1) abort();

    const char* at = text.data;
    for (int64_t i = 0; i < r.list.count; ++i) {
        Text item = r.list.items[i];
        if (item.data != at || memchr(item.data, ' ', static_cast<size_t>(item.len)) != nullptr) abort();
        at += item.len;
        if (i + 1 < r.list.count && *at++ != ' ') abort();
    }
    if (at != text.data + text.len) abort();
    r.list.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::reset();
    world.kind = in.ConsumeBool() ? sys::InputKind::File : sys::InputKind::Stream;
    world.read_sizes.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 8));
    // No failed reads here: every byte must come through.
    for (uint8_t& b : world.read_sizes.bytes) b = b == 255 ? 0 : b;
    world.input = in.ConsumeRemainingBytesAsString();

    std::string rebuilt;
    char buf[line_buffer_size];
    for (int answers = 0; answers < 64; ++answers) {
        i64 n = read_answer(0, world.kind, {buf, sizeof buf});
        if (n == 0) break;
        if (n > line_buffer_size) abort();
        // An answer holds a line feed only as its last byte.
        const void* feed = memchr(buf, '\n', static_cast<size_t>(n));
        if (feed != nullptr && feed != buf + n - 1) abort();
        rebuilt.append(buf, static_cast<size_t>(n));
        check_split(answer_text(buf, n));
    }
    if (rebuilt != world.input.substr(0, rebuilt.size()) || world.input_at != rebuilt.size()) abort();
    check_split(Text(world.input.data(), static_cast<int64_t>(world.input.size())));
    return 0;
}
