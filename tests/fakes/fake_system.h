// Fakes linked in place of the real system-call layer and heap, for the
// fuzz targets and the scripted unit tests: a script decides what every
// read, write and allocation does.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "console/reader.h"
#include "console/sys.h"

namespace fake {

// What one write(2) does.
struct WriteStep {
    enum Outcome { Full, Short, Zero, Fail };
    Outcome outcome = Full;
    int64_t amount = 0;  // Short: the bytes held back; Fail: the errno
};

// Bytes that one write(2) of `len` bytes takes under `step`, or -1 when it
// fails. A short write that would hold back everything writes nothing.
inline int64_t bytes_written(WriteStep step, int64_t len) {
    switch (step.outcome) {
        case WriteStep::Full: return len;
        case WriteStep::Short: return step.amount < len ? len - step.amount : 0;
        case WriteStep::Zero: return 0;
        case WriteStep::Fail: return -1;
    }
    return -1;
}

// A script of steps; past its end, every step is the default one.
template <class Step>
struct Script {
    std::vector<Step> steps;
    size_t at = 0;
    Step next() { return at < steps.size() ? steps[at++] : Step{}; }
};

// How many bytes one read or peek hands over: 0 as many as asked (or, for
// messages, the rest of the input as one message), n at most n.
using ReadStep = int64_t;
inline constexpr ReadStep read_fails = -1;
// Nothing, though input waits: another reader took it in between.
inline constexpr ReadStep read_nothing = -2;

struct World {
    // Standard input. For messages, each read takes the next message,
    // whose length its step gives, and drops what does not fit.
    std::string input;
    size_t input_at = 0;
    // How the descriptor behaves: what a real one read this way does. Its
    // facts, as input_facts gives them, are those of such a descriptor.
    console::WayOfReading way = console::WayOfReading::ByteAtATime;
    Script<ReadStep> reads;  // one step for every read and every peek
    // What each question of a terminal (terminal_waiting) answers; past
    // the script's end, the bytes of input left.
    std::vector<int64_t> waiting;
    size_t waiting_at = 0;
    int64_t waiting_calls = 0;
    int64_t last_read = 0;
    bool seek_fails = false;  // a regular file that refuses to seek
    int64_t read_calls = 0;
    int64_t peeks = 0;

    // Standard output.
    Script<WriteStep> writes;
    std::string output;
    std::vector<int64_t> write_sizes;
    bool write_faulted = false;

    // The heap: allocation n (from 1) fails when bit n-1 of the mask is set.
    uint64_t fail_mask = 0;
    int64_t allocations = 0;
    int64_t live = 0;
};

extern World world;

// The facts of a descriptor that is read `way`: what input_facts learns
// of a real one.
console::sys::InputFacts facts_of(console::WayOfReading way);

inline void reset() {
    world = World();
}

}  // namespace fake
