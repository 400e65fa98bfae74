// Fakes linked in place of the real system-call layer and heap, so a fuzz
// input can decide what every read, write and allocation does.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/sys.h"

namespace fake {

// What one write(2) does, picked by a script byte.
enum class WriteOutcome { Full, Short, Zero, Fail };

inline WriteOutcome write_outcome(uint8_t b) {
    if (b < 160) return WriteOutcome::Full;
    if (b < 200) return WriteOutcome::Short;
    if (b < 220) return WriteOutcome::Zero;
    return WriteOutcome::Fail;
}

// The part of a short write that goes out: at least nothing, never all.
inline int64_t short_count(int64_t len, uint8_t b) {
    return len * (b - 160) / 40 % len;
}

struct Script {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    // Past its end a script says 0: full writes, whole reads, no failure.
    uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

struct World {
    // Standard input.
    std::string input;
    size_t input_at = 0;
    console::sys::InputKind kind = console::sys::InputKind::Stream;
    Script read_sizes;  // bytes per read: 0 = as many as asked
    int64_t last_read = 0;

    // Standard output.
    Script write_script;
    std::string output;
    std::vector<int64_t> write_sizes;
    bool write_faulted = false;

    // The heap: allocation n fails when `fails(n)`.
    uint64_t fail_mask = 0;  // bit n-1 for allocations 1 to 64
    int64_t allocations = 0;
    int64_t live = 0;
};

extern World world;

inline void reset() {
    world = World();
}

}  // namespace fake
