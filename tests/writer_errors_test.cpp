// The writer's errors over a scripted write(2): each step writes all,
// holds back some bytes, writes nothing, fails, or would block. Real
// descriptors cannot write nothing without failing, so this is where Eof
// is pinned.
#include <errno.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/output.h"
#include "fake_system.h"

namespace console {
// Errors by name in failure messages.
void PrintTo(Error error, std::ostream* out) {
    const char* names[] = {"None", "Eof", "Short_Write", "Unknown"};
    *out << names[static_cast<int>(error)];
}
}  // namespace console

using namespace console;
using namespace console::detail;  // the layers beneath print
using fake::world;
using Step = fake::WriteStep;

namespace {

const Step full{Step::Full, 0};
const Step zero{Step::Zero, 0};
const Step would_block{Step::WouldBlock, 0};
Step short_by(int64_t k) {
    return {Step::Short, k};
}
Step fail(int error) {
    return {Step::Fail, error};
}

std::string bytes(size_t n, char c) {
    return std::string(n, c);
}

struct ErrorCase {
    const char* what;
    std::vector<std::string> pieces;  // one writer_write each, then a flush
    std::vector<Step> script;
    std::string arrived;
    Error error;                       // after the flush
    i64 count;                         // bytes the writes accepted
    std::vector<int64_t> write_sizes;  // what each write(2) was asked for
    i64 waits = 0;                     // for room, after a write that would block
    bool without_waiting = false;      // the descriptor is non-blocking
    bool room_comes = true;            // each wait for room ends with room
};

std::vector<ErrorCase> cases() {
    const std::string head = "head";
    const std::string big = bytes(1500, 'b');
    // Fills the buffer behind "head" and leaves exactly a bufferful after.
    const std::string to_full_and_a_bufferful = bytes(1020 + 1024, 'x');
    return {
        {"all well", {"abc", "def"}, {}, "abcdef", Error::None, 6, {6}},
        {"flush fails", {"abc"}, {fail(EIO)}, "", Error::Unknown, 3, {3}},
        {"flush writes nothing", {"abc"}, {zero}, "", Error::Eof, 3, {3}},
        {"flush is short", {"abcdef"}, {short_by(2)}, "abcd", Error::Short_Write, 6, {6}},
        {"a bufferful, short",
         {bytes(1024, 'a')},
         {short_by(1)},
         bytes(1023, 'a'),
         Error::Short_Write,
         1024,
         {1024}},
        // The bufferful that waits after the first flush is no write past
        // the buffer: its short flush is an error like any other.
        {"exactly a bufferful waits after a flush, then a short write",
         {head, to_full_and_a_bufferful},
         {full, short_by(10)},
         head + bytes(1020 + 1014, 'x'),
         Error::Short_Write,
         2048,
         {1024, 1024}},
        // Past an empty buffer a short write is no error: the rest follows.
        {"past the buffer, short, then the rest",
         {big},
         {short_by(500), full},
         big,
         Error::None,
         1500,
         {1500, 500}},
        {"past the buffer, fails", {big, "more"}, {fail(ENOSPC)}, "", Error::Unknown, 0, {1500}},
        {"past the buffer, writes nothing", {big}, {zero}, "", Error::Eof, 0, {1500}},
        {"the buffer fills, its flush fails", {head, big}, {fail(EPIPE)}, "", Error::Unknown, 1024, {1024}},
        {"the buffer fills and goes, the rest is short",
         {head, bytes(3000, 'z')},
         {full, short_by(1)},
         head + bytes(3000, 'z'),
         Error::None,
         3004,
         {1024, 1980, 1}},
        {"an error drops every later piece", {"abc", big, "def"}, {zero}, "", Error::Eof, 1024, {1024}},

        // A descriptor that has no room now and does not wait for it: each
        // write that would block waits for room and is made again.
        {"a flush that would block, twice",
         {"abc"},
         {would_block, would_block},
         "abc",
         Error::None,
         3,
         {3, 3, 3},
         2},
        {"a flush that would block, and room never comes",
         {"abc"},
         {would_block},
         "",
         Error::Unknown,
         3,
         {3},
         1,
         true,
         false},
        {"past the buffer, it would block, is short, would block again",
         {big},
         {would_block, short_by(500), would_block},
         big,
         Error::None,
         1500,
         {1500, 1500, 500, 500},
         2},
        {"the buffer fills, its flush would block",
         {head, big},
         {would_block},
         head + big,
         Error::None,
         1504,
         {1024, 1024, 480},
         1},
        // A short flush on such a descriptor goes on with the rest.
        {"non-blocking: a short flush, then the rest",
         {"abcdef"},
         {short_by(2)},
         "abcdef",
         Error::None,
         6,
         {6, 2},
         0,
         true},
        {"non-blocking: short twice, would block, then the rest",
         {"abcdef"},
         {short_by(4), short_by(2), would_block},
         "abcdef",
         Error::None,
         6,
         {6, 4, 2, 2},
         1,
         true},
        {"non-blocking: a short flush, then a failure",
         {"abcdef"},
         {short_by(2), fail(EIO)},
         "abcd",
         Error::Unknown,
         6,
         {6, 2},
         0,
         true},
        {"non-blocking: a short flush, then nothing written",
         {"abcdef"},
         {short_by(2), zero},
         "abcd",
         Error::Eof,
         6,
         {6, 2},
         0,
         true},
    };
}

}  // namespace

TEST(WriterErrors, ScriptedWrites) {
    for (const ErrorCase& c : cases()) {
        SCOPED_TRACE(c.what);
        fake::reset();
        world.writes.steps = c.script;
        world.output_without_waiting = c.without_waiting;
        world.room_comes = c.room_comes;
        {
            BufferedWriter w(1);
            i64 count = 0;
            for (const std::string& piece : c.pieces)
                count += writer_write(w, Text(piece.data(), static_cast<i64>(piece.size()))).count;
            EXPECT_EQ(writer_flush(w), c.error);
            EXPECT_EQ(w.error(), c.error);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(w.accepted(), c.count);
            EXPECT_TRUE(world.output == c.arrived)
                << world.output.size() << " bytes arrived, not these " << c.arrived.size();
            EXPECT_EQ(world.write_sizes, c.write_sizes);
            EXPECT_EQ(world.output_waits, c.waits);

            // The error sticks for the rest of the writer's call: nothing
            // more is taken or written.
            EXPECT_EQ(writer_flush(w), c.error);
            WriteResult after = writer_write(w, literal("after"));
            EXPECT_EQ(after.error, c.error);
            EXPECT_EQ(after.count, c.error == Error::None ? 5 : 0);
            // So is a list of scores, which goes into the buffer in one
            // piece whenever it fits the room left.
            List<i64> scores;
            ASSERT_TRUE(scores.append(-5));
            const Arg list[] = {Arg(scores)};
            EXPECT_EQ(wprint(w, Args{list, 1}, literal(" "), false), c.error == Error::None ? 4 : 0);
            scores.release();
            EXPECT_EQ(world.write_sizes, c.write_sizes);
        }

        // The next output call starts afresh.
        world.writes = {};
        world.output.clear();
        world.write_sizes.clear();
        const Text next = literal("next");
        const Arg args[] = {Arg(next)};
        EXPECT_EQ(fprintln(1, Args{args, 1}, literal(" "), true), 5);
        EXPECT_EQ(world.output, "next\n");
        EXPECT_EQ(world.write_sizes, std::vector<int64_t>{5});
    }
}
