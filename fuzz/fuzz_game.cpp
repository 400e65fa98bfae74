// A whole game: standard input of a fuzzed kind in fuzzed chunks, writes
// that fail as the input says, and allocations that fail as the input
// says. The game must always finish with status 0 and give every block
// back.
#include <stdint.h>
#include <stdlib.h>

#include "scripts.h"

int scorekeeper_main();

using fake::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::reset();
    world.descriptor = fuzz::read_descriptor(in);
    world.fail_mask = in.ConsumeBool() ? in.ConsumeIntegral<uint64_t>() : 0;
    world.writes.steps = fuzz::write_script(in, 16);
    world.reads.steps = fuzz::read_script(in, 16, true);
    world.input = in.ConsumeRemainingBytesAsString();

    if (scorekeeper_main() != 0) abort();
    if (world.live != 0) abort();
    if (!world.write_faulted) {
        const char prompt[] = "Enter Names: ";
        if (world.output.compare(0, sizeof prompt - 1, prompt) != 0) abort();
        if (world.output.size() < 3 || world.output.compare(world.output.size() - 2, 2, "]\n") != 0) abort();
    }
    return 0;
}
