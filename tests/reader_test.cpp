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
using Way = WayOfReading;

namespace {

struct ReaderCase {
    const char* what;
    Way way;
    std::string input;
    std::vector<fake::ReadStep> steps = {};  // one for each read and each peek
    std::vector<std::string> answers;        // the answers read, the last one empty
    std::string left = "";                   // what no answer took
    int64_t reads;
    int64_t peeks = 0;
    bool seek_fails = false;            // a regular file that refuses to seek back
    std::vector<int64_t> waiting = {};  // what a terminal says waits, answer by answer
};

const std::string worked = "p1 p2\n5 -3\n";
const std::string long_line = std::string(2047, 'x') + "yz\n";

std::vector<ReaderCase> cases() {
    const auto nothing = fake::read_nothing;
    const auto fails = fake::read_fails;
    return {
        // The first part waits at the start; the rest of the line follows.
        // Each answer peeks and reads until its line feed has come.
        {.what = "a line in two parts",
         .way = Way::PeekPipe,
         .input = worked,
         .steps = {3, 3},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3,
         .peeks = 4},
        {.what = "a line in three parts",
         .way = Way::PeekSocket,
         .input = worked,
         .steps = {1, 1, 2, 2},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 5},
        // After 2047 bytes the peek has room for one byte more, and the
        // answer ends at the buffer's end; the rest is the next answer.
        {.what = "a line longer than the buffer, in parts",
         .way = Way::PeekPipe,
         .input = long_line,
         .steps = {2047, 2047},
         .answers = {std::string(2047, 'x') + "y", "z\n", ""},
         .reads = 3,
         .peeks = 4},
        // Another reader emptied the pipe between the peek and the read:
        // the answer ends with what it had, and no more is asked.
        {.what = "a read finds nothing after a peek",
         .way = Way::PeekPipe,
         .input = worked,
         .steps = {0, nothing},
         .answers = {""},
         .left = worked,
         .reads = 1,
         .peeks = 1},
        {.what = "a read finds nothing mid-line",
         .way = Way::PeekSocket,
         .input = worked,
         .steps = {3, 3, 0, nothing},
         .answers = {"p1 ", "p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 5},
        // A peek that fails (no descriptor to spare for tee's pipe) leaves
        // the line to a byte at a time, from the start or mid-line.
        {.what = "a peek fails",
         .way = Way::PeekPipe,
         .input = worked,
         .steps = {fails},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 7,
         .peeks = 3},
        {.what = "a peek fails mid-line",
         .way = Way::PeekPipe,
         .input = worked,
         .steps = {3, 3, fails},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 5,
         .peeks = 4},
        // The bytes read after a failed peek fill only the room left: the
        // answer ends at the buffer's end.
        {.what = "a peek fails late in a long line",
         .way = Way::PeekSocket,
         .input = long_line,
         .steps = {2000, 2000, fails},
         .answers = {std::string(2047, 'x') + "y", "z\n", ""},
         .reads = 50,
         .peeks = 4},
        // At the end of input the peek sees nothing, and nothing is read.
        {.what = "end of input", .way = Way::PeekPipe, .input = "", .answers = {""}, .reads = 0, .peeks = 1},
        {.what = "end of input a byte at a time",
         .way = Way::ByteAtATime,
         .input = "ab",
         .answers = {"ab", ""},
         .reads = 4},
        // A peek that does not wait shows nothing until something comes:
        // a byte is read, which waits, and the peeks go on behind it. At
        // the end the byte read finds nothing.
        {.what = "a peek that does not wait, before anything came",
         .way = Way::PeekOrByte,
         .input = worked,
         .steps = {nothing},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 4},
        // A console's \r\n is one line end; any other \r stays.
        {.what = "a console's lines",
         .way = Way::ConsoleLine,
         .input = "p1 p2\r\n5\r -3\n\r\n",
         .answers = {"p1 p2\n", "5\r -3\n", "\n", ""},
         .reads = 4},
        // A file that will not give bytes back keeps the whole block as
        // the answer, rather than lose what followed the line.
        {.what = "a file that refuses to seek back",
         .way = Way::SeekBack,
         .input = worked + "rest\n",
         .answers = {worked + "rest\n", ""},
         .reads = 2,
         .seek_fails = true},
        {.what = "a file that seeks",
         .way = Way::SeekBack,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3},
        // A terminal in line mode: one read a line while nothing was typed
        // ahead, a byte at a time while something waits, and no trust in
        // a terminal that cannot say.
        {.what = "a terminal, nothing typed ahead",
         .way = Way::TerminalLine,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3,
         .waiting = {0, 0, 0}},
        {.what = "a terminal, lines typed ahead",
         .way = Way::TerminalLine,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 12,
         .waiting = {11, 5, 0}},
        // What waits ends where the terminal ended the line, at a line
        // feed or where the end-of-file key was typed.
        {.what = "a terminal, a line ended by the end-of-file key typed ahead",
         .way = Way::TerminalLine,
         .input = "ab cd1 2\n",
         .answers = {"ab cd", "1 2\n", ""},
         .reads = 7,
         .waiting = {5, 0, 0}},
        {.what = "a terminal that cannot say what waits",
         .way = Way::TerminalLine,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 12,
         .waiting = {-1, -1, -1}},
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
        world.way = c.way;
        world.input = c.input;
        world.reads.steps = c.steps;
        world.seek_fails = c.seek_fails;
        world.waiting = c.waiting;

        auto buffer = std::make_unique<GuardedBuffer>();
        std::vector<std::string> answers;
        for (size_t i = 0; i < c.answers.size() + 2 && (answers.empty() || !answers.back().empty()); ++i) {
            MutBytes line = buffer->line();
            i64 n = read_answer(0, c.way, line);
            answers.emplace_back(line.data, static_cast<size_t>(n));
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_TRUE(buffer->guards_intact());
        EXPECT_EQ(world.input.substr(world.input_at), c.left);
        EXPECT_EQ(world.read_calls, c.reads);
        EXPECT_EQ(world.peeks, c.peeks);
        // A terminal is asked what waits once an answer, nothing else ever.
        EXPECT_EQ(world.waiting_calls, c.way == Way::TerminalLine ? static_cast<int64_t>(answers.size()) : 0);
    }
}

namespace {

using sys::FileKind;
using sys::InputFacts;
using sys::SocketType;

struct ChoiceCase {
    const char* what;
    InputFacts facts;
    Way way;
};

// What each kind of descriptor is, and whether it does what its kind
// promises, decides the way it is read; where a promise fails, a byte at
// a time needs none.
const ChoiceCase choices[] = {
    {"regular file", {.kind = FileKind::Regular, .seekable = true}, Way::SeekBack},
    {"regular file that cannot seek", {.kind = FileKind::Regular}, Way::ByteAtATime},
    {"device that is no terminal", {.kind = FileKind::CharacterDevice}, Way::OneRead},
    {"terminal in line mode",
     {.kind = FileKind::CharacterDevice, .terminal = true, .line_mode = true},
     Way::TerminalLine},
    {"terminal out of line mode", {.kind = FileKind::CharacterDevice, .terminal = true}, Way::ByteAtATime},
    {"terminal edited elsewhere",
     {.kind = FileKind::CharacterDevice, .terminal = true, .line_mode = true, .edited_elsewhere = true},
     Way::ByteAtATime},
    {"terminal's master side",
     {.kind = FileKind::CharacterDevice, .terminal = true, .line_mode = true, .terminal_master = true},
     Way::ByteAtATime},
    {"pipe, with tee", {.kind = FileKind::Pipe, .pipe_peekable = true, .peeks_wait = true}, Way::PeekPipe},
    {"pipe whose peeks do not wait", {.kind = FileKind::Pipe, .pipe_peekable = true}, Way::PeekOrByte},
    {"console in line mode",
     {.kind = FileKind::CharacterDevice, .terminal = true, .line_mode = true, .crlf_lines = true},
     Way::ConsoleLine},
    {"console out of line mode",
     {.kind = FileKind::CharacterDevice, .terminal = true, .crlf_lines = true},
     Way::ByteAtATime},
    {"pipe, without tee", {.kind = FileKind::Pipe}, Way::ByteAtATime},
    {"stream socket",
     {.kind = FileKind::Socket, .socket = SocketType::Stream, .peeks_wait = true},
     Way::PeekSocket},
    {"stream socket whose peeks advance",
     {.kind = FileKind::Socket, .socket = SocketType::Stream, .peeks_advance = true},
     Way::ByteAtATime},
    {"message socket", {.kind = FileKind::Socket, .socket = SocketType::Messages}, Way::OneRead},
    {"socket that cannot say its type", {.kind = FileKind::Socket}, Way::ByteAtATime},
    {"directory or other", {.kind = FileKind::Other}, Way::ByteAtATime},
    {"closed descriptor", {}, Way::ByteAtATime},
};

}  // namespace

TEST(WayOfReading, ChosenFromTheFacts) {
    for (const ChoiceCase& c : choices) EXPECT_EQ(way_of_reading(c.facts), c.way) << c.what;
}
