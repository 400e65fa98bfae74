// The fake system-call layer and heap behind every fuzz target.
#include "fake_system.h"

#include <errno.h>
#include <string.h>

#include "console/heap.h"

namespace fake {
World world;
}

using fake::world;

namespace console::sys {

// A failed read leaves input_at and last_read as they were. At the end of the input the count is 0
// with no error, though a script byte is still used up.
IoResult read(int fd, MutBytes buf) {
    if (fd != 0) return {-1, EBADF};
    int64_t left = static_cast<int64_t>(world.input.size() - world.input_at);
    int64_t n = buf.len < left ? buf.len : left;
    uint8_t chunk = world.read_sizes.next();
    if (chunk == 255) return {-1, EIO};
    // The script can only shorten a read: with 10 bytes left, room for 4 and a chunk of 3, it
    // returns 3.
    if (chunk != 0 && chunk < n) n = chunk;
    if (n > 0) memcpy(buf.data, world.input.data() + world.input_at, static_cast<size_t>(n));
    world.input_at += static_cast<size_t>(n);
    world.last_read = n;
    return {n, 0};
}

IoResult write(int fd, Text bytes) {
    // The writer must never ask for nothing, nor for more than 1 GiB.
    if (fd != 1 || bytes.len <= 0 || bytes.len > (int64_t{1} << 30)) abort();
    // Records the size asked for, before the outcome is known, so failed and short writes are
    // listed too.
    world.write_sizes.push_back(bytes.len);
    uint8_t b = world.write_script.next();
    int64_t n = bytes.len;
    switch (fake::write_outcome(b)) {
        case fake::WriteOutcome::Full: break;
        // For 100 bytes and a script byte of 170 this is 100 * 10 / 40, so 25 go out; a byte of
        // 160 gives 0.
        case fake::WriteOutcome::Short: n = fake::short_count(bytes.len, b); break;
        case fake::WriteOutcome::Zero: world.write_faulted = true; return {0, 0};
        case fake::WriteOutcome::Fail: world.write_faulted = true; return {-1, EIO};
    }
    if (n < bytes.len) world.write_faulted = true;
    world.output.append(bytes.data, static_cast<size_t>(n));
    return {n, 0};
}

bool seek_back(int fd, i64 count) {
    // Only what the last read took can be given back.
    if (fd != 0 || count <= 0 || count > world.last_read) abort();
    // On a refusal input_at stays put, so the bytes already read remain consumed.
    if (world.kind != InputKind::File) return false;
    world.input_at -= static_cast<size_t>(count);
    return true;
}

InputKind input_kind(int) {
    return world.kind;
}

}  // namespace console::sys

namespace console::heap {

namespace {
bool fails() {
    int64_t n = ++world.allocations;
    // Allocations count from 1, so a mask of binary 101 fails the first and third. The n <= 64
    // test comes first because a shift by 64 or more is undefined.
    return n <= 64 && (world.fail_mask >> (n - 1) & 1) != 0;
}
}  // namespace

void* allocate(size_t bytes) {
    if (fails()) return nullptr;
    void* block = malloc(bytes);
    world.live += block != nullptr;
    return block;
}

// A scripted failure leaves the old block allocated and still counted in live, so the caller must
// still release it. Only growing from null adds a block.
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
