// The line reader over scripted reads and peeks: lines that arrive in
// parts, peeks that fail, reads that find nothing, a file that will not
// seek. Each row says what every answer holds, what is left unread, and
// how many reads and peeks the answers took.
#include "console/reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "console/input.h"
#include "fake_system.h"

using namespace console;
using fake::world;
using Strategy = sys::ReadStrategy;

namespace {

struct ReaderCase {
    const char* what;
    Strategy strategy;
    std::string input;
    std::vector<fake::ReadStep> steps;  // one for each read and each peek
    std::vector<std::string> answers;   // the answers read, the last one empty
    std::string left;                   // what no answer took
    int64_t reads;
    int64_t peeks;
    bool seek_fails = false;  // a regular file that refuses to seek back
};

const std::string worked = "p1 p2\n5 -3\n";
const std::string long_line = std::string(2047, 'x') + "yz\n";

std::vector<ReaderCase> cases() {
    const auto nothing = fake::read_nothing;
    const auto fails = fake::read_fails;
    return {
        // The first part waits at the start; the rest of the line follows.
        // Each answer peeks and reads until its line feed has come.
        {"a line in two parts", Strategy::PeekPipe, worked, {3, 3}, {"p1 p2\n", "5 -3\n", ""}, "", 3, 4},
        {"a line in three parts",
         Strategy::PeekSocket,
         worked,
         {1, 1, 2, 2},
         {"p1 p2\n", "5 -3\n", ""},
         "",
         4,
         5},
        // After 2047 bytes the peek has room for one byte more, and the
        // answer ends at the buffer's end; the rest is the next answer.
        {"a line longer than the buffer, in parts",
         Strategy::PeekPipe,
         long_line,
         {2047, 2047},
         {std::string(2047, 'x') + "y", "z\n", ""},
         "",
         3,
         4},
        // Another reader emptied the pipe between the peek and the read:
        // the answer ends with what it had, and no more is asked.
        {"a read finds nothing after a peek", Strategy::PeekPipe, worked, {0, nothing}, {""}, worked, 1, 1},
        {"a read finds nothing mid-line",
         Strategy::PeekSocket,
         worked,
         {3, 3, 0, nothing},
         {"p1 ", "p2\n", "5 -3\n", ""},
         "",
         4,
         5},
        // A peek that fails (no descriptor to spare for tee's pipe) leaves
        // the line to a byte at a time, from the start or mid-line.
        {"a peek fails", Strategy::PeekPipe, worked, {fails}, {"p1 p2\n", "5 -3\n", ""}, "", 7, 3},
        {"a peek fails mid-line",
         Strategy::PeekPipe,
         worked,
         {3, 3, fails},
         {"p1 p2\n", "5 -3\n", ""},
         "",
         5,
         4},
        // At the end of input the peek sees nothing, and nothing is read.
        {"end of input", Strategy::PeekPipe, "", {}, {""}, "", 0, 1},
        {"end of input a byte at a time", Strategy::ByteAtATime, "ab", {}, {"ab", ""}, "", 4, 0},
        // A file that will not give bytes back keeps the whole block as
        // the answer, rather than lose what followed the line.
        {"a file that refuses to seek back",
         Strategy::SeekBack,
         worked + "rest\n",
         {},
         {worked + "rest\n", ""},
         "",
         2,
         0,
         true},
        {"a file that seeks", Strategy::SeekBack, worked, {}, {"p1 p2\n", "5 -3\n", ""}, "", 3, 0},
    };
}

// The line buffer stands between two guards that no read may touch.
struct GuardedBuffer {
    static constexpr size_t guard = 4096;
    char bytes[guard + line_buffer_size + guard];

    GuardedBuffer() { memset(bytes, '#', sizeof bytes); }
    MutBytes line() { return {bytes + guard, line_buffer_size}; }
    bool guards_intact() const {
        for (size_t i = 0; i < guard; ++i)
            if (bytes[i] != '#' || bytes[guard + line_buffer_size + i] != '#') return false;
        return true;
    }
};

}  // namespace

TEST(Reader, ScriptedReadsAndPeeks) {
    for (const ReaderCase& c : cases()) {
        SCOPED_TRACE(c.what);
        fake::reset();
        world.strategy = c.strategy;
        world.input = c.input;
        world.reads.steps = c.steps;
        world.seek_fails = c.seek_fails;

        auto buffer = std::make_unique<GuardedBuffer>();
        std::vector<std::string> answers;
        for (size_t i = 0; i < c.answers.size() + 2 && (answers.empty() || !answers.back().empty()); ++i) {
            MutBytes line = buffer->line();
            i64 n = read_answer(0, c.strategy, line);
            answers.emplace_back(line.data, static_cast<size_t>(n));
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_TRUE(buffer->guards_intact());
        EXPECT_EQ(world.input.substr(world.input_at), c.left);
        EXPECT_EQ(world.read_calls, c.reads);
        EXPECT_EQ(world.peeks, c.peeks);
    }
}
