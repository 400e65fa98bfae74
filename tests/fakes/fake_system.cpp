// The fake system-call layer and heap behind the fuzz targets and the
// scripted unit tests.
#include "fake_system.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

#include "console/heap.h"
#include "console/reader.h"

namespace fake {

World world;

void reset() {
    world = World();
    console::forget_stdin();
}

}  // namespace fake

using fake::world;

namespace console::sys {

namespace {

int64_t smaller(int64_t a, int64_t b) {
    return a < b ? a : b;
}

int64_t left() {
    return static_cast<int64_t>(world.input.size() - world.input_at);
}

// The bytes one read or peek may see: what is left, at most `wanted`, and
// at most what the step allows.
int64_t at_hand(int64_t wanted, fake::ReadStep step) {
    int64_t n = smaller(wanted, left());
    return step > 0 ? smaller(n, step) : n;
}

// Of the next `n` bytes of input, those up to and including a line end.
int64_t line_length(int64_t n, const TerminalMode& mode) {
    const char* at = world.input.data() + world.input_at;
    for (int64_t i = 0; i < n; ++i)
        for (char end : mode.line_ends.bytes)
            if (at[i] == end) return i + 1;
    return n;
}

bool is_terminal() {
    return world.descriptor.terminal && !world.descriptor.terminal_master;
}

bool hung_up() {
    return is_terminal() && world.hangs_up_after >= 0 && world.read_calls >= world.hangs_up_after;
}

bool is_messages() {
    return world.descriptor.kind == FileKind::Socket && world.descriptor.socket == SocketType::Messages;
}

// A step that is no transfer: a failure, nothing, or EAGAIN.
bool no_transfer(fake::ReadStep step, IoResult& result) {
    if (step == fake::read_fails)
        result = {-1, EIO};
    else if (step == fake::read_nothing)
        result = {0, 0};
    else if (step == fake::read_would_block)
        result = {-1, EAGAIN, true};
    else
        return false;
    return true;
}

// Sockets and pipes alike: the next read's bytes, left in place.
IoResult peek(int fd, MutBytes buf, FileKind kind) {
    if (fd != 0) return {-1, EBADF};
    if (world.descriptor.kind != kind) return {-1, EINVAL};
    ++world.peeks;
    fake::ReadStep step = world.reads.next();
    IoResult result;
    if (no_transfer(step, result)) return result;
    int64_t n = at_hand(buf.len, step);
    if (n > 0) memcpy(buf.data, world.input.data() + world.input_at, static_cast<size_t>(n));
    return {n, 0};
}

}  // namespace

IoResult read(int fd, MutBytes buf) {
    if (fd != 0) return {-1, EBADF};
    if (world.descriptor.kind == FileKind::Unknown || world.descriptor.kind == FileKind::Other)
        return {-1, EISDIR};
    if (hung_up()) {
        ++world.read_calls;
        return {0, 0};
    }
    ++world.read_calls;
    world.input_at += static_cast<size_t>(smaller(world.others_take.next(), left()));
    fake::ReadStep step = world.reads.next();
    IoResult result;
    if (no_transfer(step, result)) return result;
    int64_t n = at_hand(buf.len, step);
    // A terminal in line mode hands over at most one line.
    if (is_terminal() && world.mode.line_mode && !world.mode.edited_elsewhere) {
        if (world.lines.empty()) {
            n = line_length(n, world.mode);
        } else {
            n = smaller(n, world.lines.front());
            world.lines.front() -= n;
            if (world.lines.front() == 0) world.lines.erase(world.lines.begin());
        }
    }
    // A message goes whole, however little of it fits.
    int64_t taken = is_messages() ? (step > 0 ? smaller(step, left()) : left()) : n;
    if (n > 0) memcpy(buf.data, world.input.data() + world.input_at, static_cast<size_t>(n));
    world.input_at += static_cast<size_t>(taken);
    world.last_read = n;
    return {n, 0};
}

IoResult peek_socket(int fd, MutBytes buf) {
    return peek(fd, buf, FileKind::Socket);
}

IoResult peek_pipe(int fd, MutBytes buf) {
    return peek(fd, buf, FileKind::Pipe);
}

IoResult write(int fd, Text bytes) {
    // The writer must never ask for nothing, nor for more than 1 GiB.
    if (fd != 1 || bytes.len <= 0 || bytes.len > (int64_t{1} << 30)) abort();
    world.write_sizes.push_back(bytes.len);
    fake::WriteStep step = world.writes.next();
    int64_t n = fake::bytes_written(step, bytes.len);
    if (n < bytes.len) world.write_faulted = true;
    if (step.outcome == fake::WriteStep::WouldBlock) return {-1, EAGAIN, true};
    if (n < 0) return {-1, step.amount != 0 ? static_cast<int>(step.amount) : EIO};
    world.output.append(bytes.data, static_cast<size_t>(n));
    return {n, 0};
}

bool seek_back(int fd, i64 count) {
    // Only what the last reads took can be given back.
    if (fd != 0 || count <= 0 || static_cast<size_t>(count) > world.input_at) abort();
    if (!world.descriptor.seekable || world.seek_fails) return false;
    world.input_at -= static_cast<size_t>(count);
    return true;
}

// Input comes while any is left; after that the other side is gone. A
// terminal that hung up says so whatever is left.
Readiness wait_for_input(int fd) {
    if (fd != 0) return Readiness::CannotWait;
    ++world.waits;
    return left() > 0 && !hung_up() ? Readiness::Input : Readiness::HungUp;
}

// The fake keeps nothing of a descriptor: fake::reset() starts the world
// afresh.
void forget(int /*fd*/) {}

bool wait_for_output(int fd) {
    if (fd != 1) abort();
    ++world.output_waits;
    return world.room_comes;
}

bool writes_without_waiting(int fd) {
    if (fd != 1) abort();
    return world.output_without_waiting;
}

Descriptor describe(int fd) {
    return fd == 0 ? world.descriptor : Descriptor{};
}

TerminalMode terminal_mode(int fd) {
    if (fd != 0 || !world.descriptor.terminal) return {};
    ++world.mode_questions;
    if (hung_up()) return {};
    if (world.modes_at < world.modes.size()) world.mode = world.modes[world.modes_at++];
    return world.mode;
}

i64 terminal_waiting(int fd) {
    if (fd != 0) return -1;
    ++world.waiting_questions;
    if (world.waiting_at < world.waiting.size()) return world.waiting[world.waiting_at++];
    return left();
}

bool peeks_advance(int fd) {
    if (fd != 0) return false;
    ++world.peek_offset_questions;
    return world.peek_offsets.next();
}

}  // namespace console::sys

namespace console::heap {

namespace {

bool fails() {
    int64_t n = ++world.allocations;
    return n <= 64 && (world.fail_mask >> (n - 1) & 1) != 0;
}

// Each live block's size, to copy and scribble over when it grows.
std::unordered_map<void*, size_t>& sizes() {
    static std::unordered_map<void*, size_t> of;
    return of;
}

void* take(size_t bytes) {
    void* block = malloc(bytes);
    if (block == nullptr) return nullptr;
    ++world.live;
    sizes()[block] = bytes;
    return block;
}

void give_back(void* block) {
    if (block == nullptr) return;
    --world.live;
    sizes().erase(block);
    free(block);
}

}  // namespace

void* allocate(size_t bytes) {
    return fails() ? nullptr : take(bytes);
}

// Every block that grows moves, and the old one is scribbled over before
// it is freed: whoever still reads it reads nonsense.
void* reallocate(void* block, size_t bytes) {
    if (fails()) return nullptr;
    void* grown = take(bytes);
    if (grown == nullptr || block == nullptr) return grown;
    size_t old_size = sizes()[block];
    memcpy(grown, block, old_size < bytes ? old_size : bytes);
    memset(block, 0xA5, old_size);
    give_back(block);
    return grown;
}

void release(void* block) {
    give_back(block);
}

}  // namespace console::heap
