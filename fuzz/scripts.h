// Fuzz input turned into the fakes' scripts.
#pragma once

#include <errno.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>

#include <vector>

#include "fake_system.h"

namespace fuzz {

// Any kind of standard input.
inline console::sys::Descriptor read_descriptor(FuzzedDataProvider& in) {
    namespace kind = fake::kind;
    return in.PickValueInArray({kind::file, kind::unseekable_file, kind::terminal, kind::terminal_master,
                                kind::console, kind::device, kind::pipe, kind::pipe_without_peeks,
                                kind::stream_socket, kind::message_socket, kind::closed});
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

// Reads and peeks of at most that many bytes (0: as many as asked); 253
// would block (EAGAIN), and with `failures`, 255 fails one and 254 gives
// nothing though input waits.
inline std::vector<fake::ReadStep> read_script(FuzzedDataProvider& in, size_t most, bool failures) {
    std::vector<fake::ReadStep> steps;
    for (uint8_t b : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, most))) {
        if (b == 253)
            steps.push_back(fake::read_would_block);
        else if (!failures || b < 254)
            steps.push_back(b);
        else
            steps.push_back(b == 255 ? fake::read_fails : fake::read_nothing);
    }
    return steps;
}

}  // namespace fuzz
