// A whole game: standard input in fuzzed chunks from a fuzzed kind of
// descriptor, writes that fail as the input says, and allocations that
// fail as the input says. The game must always finish with status 0 and
// give every block back.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "console/input.h"
#include "fake_system.h"

int scorekeeper_main();

using fake::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::reset();
    console::detail::forget_stdin_kind();
    world.kind = in.PickValueInArray(
        {console::sys::InputKind::File, console::sys::InputKind::Device, console::sys::InputKind::Stream});
    world.fail_mask = in.ConsumeBool() ? in.ConsumeIntegral<uint64_t>() : 0;
    world.write_script.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 16));
    world.read_sizes.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 16));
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
