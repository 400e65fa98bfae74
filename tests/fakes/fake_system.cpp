// The fake system-call layer and heap behind the fuzz targets and the
// scripted unit tests.
#include "fake_system.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "console/heap.h"

namespace fake {

World world;

console::sys::InputFacts facts_of(console::WayOfReading way) {
    using console::WayOfReading;
    using console::sys::FileKind;
    console::sys::InputFacts facts;
    switch (way) {
        case WayOfReading::SeekBack:
            facts.kind = FileKind::Regular;
            facts.seekable = true;
            break;
        case WayOfReading::OneRead:
            facts.kind = FileKind::Socket;
            facts.socket = console::sys::SocketType::Messages;
            break;
        case WayOfReading::TerminalLine:
            facts.kind = FileKind::CharacterDevice;
            facts.terminal = facts.line_mode = true;
            break;
        case WayOfReading::PeekSocket:
            facts.kind = FileKind::Socket;
            facts.socket = console::sys::SocketType::Stream;
            facts.peeks_wait = true;
            break;
        case WayOfReading::PeekPipe:
            facts.kind = FileKind::Pipe;
            facts.pipe_peekable = facts.peeks_wait = true;
            break;
        case WayOfReading::PeekOrByte:
            facts.kind = FileKind::Pipe;
            facts.pipe_peekable = true;
            break;
        case WayOfReading::ConsoleLine:
            facts.kind = FileKind::CharacterDevice;
            facts.terminal = facts.line_mode = facts.crlf_lines = true;
            break;
        case WayOfReading::ByteAtATime: facts.kind = FileKind::Other; break;
    }
    return facts;
}

}  // namespace fake

using fake::world;

namespace console::sys {

namespace {

int64_t smaller(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// The bytes one read or peek may see: what is left, at most `wanted`, and
// at most what the step allows.
int64_t at_hand(int64_t wanted, fake::ReadStep step) {
    int64_t n = smaller(wanted, static_cast<int64_t>(world.input.size() - world.input_at));
    return step > 0 ? smaller(n, step) : n;
}

// Of the next `n` bytes of input, those up to and including a line feed.
int64_t line_length(int64_t n) {
    const char* at = world.input.data() + world.input_at;
    const void* feed = memchr(at, '\n', static_cast<size_t>(n));
    return feed == nullptr ? n : static_cast<const char*>(feed) - at + 1;
}

// Sockets and pipes alike: the next read's bytes, left in place.
IoResult peek(int fd, MutBytes buf) {
    if (fd != 0) return {-1, EBADF};
    if (world.way != WayOfReading::PeekSocket && world.way != WayOfReading::PeekPipe &&
        world.way != WayOfReading::PeekOrByte)
        return {-1, EINVAL};
    ++world.peeks;
    fake::ReadStep step = world.reads.next();
    if (step == fake::read_fails) return {-1, EIO};
    if (step == fake::read_nothing) return {0, 0};
    int64_t n = at_hand(buf.len, step);
    if (n > 0) memcpy(buf.data, world.input.data() + world.input_at, static_cast<size_t>(n));
    return {n, 0};
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    if (fd != 0) return {-1, EBADF};
    ++world.read_calls;
    fake::ReadStep step = world.reads.next();
    if (step == fake::read_fails) return {-1, EIO};
    if (step == fake::read_nothing) return {0, 0};
    int64_t left = static_cast<int64_t>(world.input.size() - world.input_at);
    int64_t n = at_hand(buf.len, step);
    // A terminal in line mode hands over at most one line.
    if (world.way == WayOfReading::TerminalLine || world.way == WayOfReading::ConsoleLine) n = line_length(n);
    // A message goes whole, however little of it fits.
    int64_t taken = world.way == WayOfReading::OneRead ? (step > 0 ? smaller(step, left) : left) : n;
    if (n > 0) memcpy(buf.data, world.input.data() + world.input_at, static_cast<size_t>(n));
    world.input_at += static_cast<size_t>(taken);
    world.last_read = n;
    return {n, 0};
}

IoResult peek_socket(int fd, MutBytes buf) {
    return peek(fd, buf);
}

IoResult peek_pipe(int fd, MutBytes buf) {
    return peek(fd, buf);
}

IoResult write(int fd, Text bytes) {
    // The writer must never ask for nothing, nor for more than 1 GiB.
    if (fd != 1 || bytes.len <= 0 || bytes.len > (int64_t{1} << 30)) abort();
    world.write_sizes.push_back(bytes.len);
    fake::WriteStep step = world.writes.next();
    int64_t n = fake::bytes_written(step, bytes.len);
    if (n < bytes.len) world.write_faulted = true;
    if (n < 0) return {-1, step.amount != 0 ? static_cast<int>(step.amount) : EIO};
    world.output.append(bytes.data, static_cast<size_t>(n));
    return {n, 0};
}

bool seek_back(int fd, i64 count) {
    // Only what the last read took can be given back.
    if (fd != 0 || count <= 0 || count > world.last_read) abort();
    if (world.way != WayOfReading::SeekBack || world.seek_fails) return false;
    world.input_at -= static_cast<size_t>(count);
    return true;
}

i64 terminal_waiting(int fd) {
    if (fd != 0) return -1;
    ++world.waiting_calls;
    if (world.waiting_at < world.waiting.size()) return world.waiting[world.waiting_at++];
    return static_cast<int64_t>(world.input.size() - world.input_at);
}

InputFacts input_facts(int) {
    return fake::facts_of(world.way);
}

InputFacts stdin_facts() {
    return fake::facts_of(world.way);
}

}  // namespace console::sys

namespace console::heap {

namespace {
bool fails() {
    int64_t n = ++world.allocations;
    return n <= 64 && (world.fail_mask >> (n - 1) & 1) != 0;
}
}  // namespace

void* allocate(size_t bytes) {
    if (fails()) return nullptr;
    void* block = malloc(bytes);
    world.live += block != nullptr;
    return block;
}

void* reallocate(void* block, size_t bytes) {
    if (fails()) return nullptr;
    void* grown = realloc(block, bytes);
    world.live += block == nullptr && grown != nullptr;
    return grown;
}

void release(void* block) {
    world.live -= block != nullptr;
    free(block);
}

}  // namespace console::heap
