// Fuzz input turned into the fakes' scripts.
#pragma once

#include <errno.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>

#include <vector>

#include "fake_system.h"

namespace fuzz {

// Any way of reading standard input.
inline console::WayOfReading read_way(FuzzedDataProvider& in) {
    using console::WayOfReading;
    return in.PickValueInArray({WayOfReading::SeekBack, WayOfReading::OneRead, WayOfReading::TerminalLine,
                                WayOfReading::PeekSocket, WayOfReading::PeekPipe, WayOfReading::PeekOrByte,
                                WayOfReading::ConsoleLine, WayOfReading::ByteAtATime});
}

// Mostly full writes, then short ones, writes of nothing and failures.
inline fake::WriteStep write_step(uint8_t b) {
    if (b < 160) return {fake::WriteStep::Full, 0};
    if (b < 200) return {fake::WriteStep::Short, 1 + (b - 160) * 37};
    if (b < 220) return {fake::WriteStep::Zero, 0};
    return {fake::WriteStep::Fail, EIO};
}

inline std::vector<fake::WriteStep> write_script(FuzzedDataProvider& in, size_t most) {
    std::vector<fake::WriteStep> steps;
    for (uint8_t b : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, most)))
        steps.push_back(write_step(b));
    return steps;
}

// Reads and peeks of at most that many bytes (0: as many as asked); with
// `failures`, 255 fails one and 254 gives nothing though input waits.
inline std::vector<fake::ReadStep> read_script(FuzzedDataProvider& in, size_t most, bool failures) {
    std::vector<fake::ReadStep> steps;
    for (uint8_t b : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, most)))
        steps.push_back(!failures || b < 254 ? b : b == 255 ? fake::read_fails : fake::read_nothing);
    return steps;
}

}  // namespace fuzz
