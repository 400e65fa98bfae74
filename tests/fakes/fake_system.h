// Fakes linked in place of the real system-call layer and heap, for the
// fuzz targets and the scripted unit tests: a script decides what every
// read, write and allocation does, and the descriptor behaves as its kind
// does (a terminal in line mode hands over a line per read, a message is
// taken whole, a file gives back what a seek returns).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "console/sys.h"

namespace fake {

// What one write(2) does.
struct WriteStep {
    // WouldBlock: no room now, on a descriptor that does not wait (EAGAIN).
    enum Outcome { Full, Short, Zero, Fail, WouldBlock };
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
        case WriteStep::Fail:
        case WriteStep::WouldBlock: return -1;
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
// Nothing waits now and the descriptor does not wait (EAGAIN).
inline constexpr ReadStep read_would_block = -3;

// Descriptors of every kind, as describe() learns them.
namespace kind {
using console::sys::Descriptor;
using console::sys::FileKind;
using console::sys::SocketType;
inline constexpr Descriptor file{.kind = FileKind::Regular, .seekable = true};
inline constexpr Descriptor unseekable_file{.kind = FileKind::Regular};
inline constexpr Descriptor terminal{.kind = FileKind::CharacterDevice, .terminal = true};
inline constexpr Descriptor terminal_master{
    .kind = FileKind::CharacterDevice, .terminal = true, .terminal_master = true};
inline constexpr Descriptor console{.kind = FileKind::CharacterDevice, .terminal = true, .crlf_lines = true};
inline constexpr Descriptor device{.kind = FileKind::CharacterDevice};
inline constexpr Descriptor pipe{.kind = FileKind::Pipe, .pipe_peekable = true};
inline constexpr Descriptor pipe_without_peeks{.kind = FileKind::Pipe};
inline constexpr Descriptor stream_socket{.kind = FileKind::Socket, .socket = SocketType::Stream};
inline constexpr Descriptor message_socket{.kind = FileKind::Socket, .socket = SocketType::Messages};
inline constexpr Descriptor closed{};
}  // namespace kind

struct World {
    // Standard input: what it is, and its bytes. A message socket's reads
    // take one message each, whose length the read's step gives, and drop
    // what does not fit.
    console::sys::Descriptor descriptor = kind::closed;
    std::string input;
    size_t input_at = 0;
    Script<ReadStep> reads;  // one step for every read and every peek
    // The bytes that another reader of the descriptor takes just before
    // each read, read by read.
    Script<int64_t> others_take;
    // A terminal hangs up after this many reads (-1: never), as a pty
    // whose other side closes: Linux's poll then says POLLIN|POLLHUP
    // (HungUp), every read gives nothing, and the mode cannot be asked
    // (EIO). input_test.cpp checks these answers on a real pty.
    int64_t hangs_up_after = -1;
    bool seek_fails = false;  // a regular file that refuses to seek back
    int64_t read_calls = 0;
    int64_t peeks = 0;
    int64_t waits = 0;
    int64_t last_read = 0;

    // A terminal's mode, one entry for each time it is asked; past the end
    // the last one stays (at first: line mode).
    std::vector<console::sys::TerminalMode> modes;
    size_t modes_at = 0;
    console::sys::TerminalMode mode{.known = true, .line_mode = true};
    int64_t mode_questions = 0;
    // Where a terminal in line mode ends its lines when not at its line
    // end bytes: the length of each line in turn, as when a line feed was
    // typed literally (^V^J) inside one.
    std::vector<int64_t> lines;
    // What each question of a terminal (terminal_waiting) answers; past
    // the script's end, the bytes of input left.
    std::vector<int64_t> waiting;
    size_t waiting_at = 0;
    int64_t waiting_questions = 0;
    // Whether a stream socket's peeks advance, one entry a question.
    Script<bool> peek_offsets;
    int64_t peek_offset_questions = 0;

    // Standard output.
    Script<WriteStep> writes;
    std::string output;
    std::vector<int64_t> write_sizes;
    bool write_faulted = false;
    // Whether standard output's writes return at once where they would
    // wait (O_NONBLOCK), and whether room comes when a write waits for it;
    // when not, the wait ends as a pipe's whose reader is gone.
    bool output_without_waiting = false;
    bool room_comes = true;
    int64_t output_waits = 0;

    // The heap: allocation n (from 1) fails when bit n-1 of the mask is set.
    // A block that grows always moves, and the old one is scribbled over
    // before it is freed, so that a read of it shows.
    uint64_t fail_mask = 0;
    int64_t allocations = 0;
    int64_t live = 0;
};

extern World world;

void reset();

}  // namespace fake
