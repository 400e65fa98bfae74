// The line reader over scripted descriptors: lines that arrive in parts,
// peeks and reads that fail, would block or find nothing, files that hand
// over less than asked or will not seek, terminals whose mode changes
// while the program waits. Each row says what the descriptor is and how
// it behaves, what every answer holds, what is left unread, and how many
// reads, peeks and waits the answers took.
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
using sys::Descriptor;
using sys::TerminalMode;

namespace {

struct ReaderCase {
    const char* what;
    Descriptor descriptor;
    std::string input;
    std::vector<fake::ReadStep> steps = {};  // one for each read and each peek
    std::vector<std::string> answers;        // the answers read, the last one empty
    std::string left = "";                   // what no answer took
    int64_t reads;
    int64_t peeks = 0;
    int64_t waits = 0;
    bool seek_fails = false;                // a regular file that refuses to seek back
    std::vector<int64_t> waiting = {};      // what a terminal says waits, question by question
    std::vector<TerminalMode> modes = {};   // a terminal's mode, question by question
    std::vector<int64_t> lines = {};        // where a terminal ends lines, when not at line ends
    std::vector<bool> peek_offsets = {};    // whether a socket's peeks advance, question by question
    std::vector<int64_t> others_take = {};  // what another reader takes before each read
    int64_t hangs_up_after = -1;            // the reads before a terminal hangs up
};

const std::string worked = "p1 p2\n5 -3\n";
const std::string long_line = std::string(2047, 'x') + "yz\n";

const TerminalMode line_mode{.known = true, .line_mode = true};
const TerminalMode raw_mode{.known = true};
const TerminalMode semicolon_ends_lines{.known = true, .line_mode = true, .line_ends = {'\n', ';', '\n'}};
const TerminalMode semicolon_ends_lines_too{.known = true, .line_mode = true, .line_ends = {'\n', '\n', ';'}};
// A terminal that no longer answers: it hung up, or a filter refuses its
// questions.
const TerminalMode mode_unknown{};

std::vector<ReaderCase> cases() {
    namespace kind = fake::kind;
    const auto nothing = fake::read_nothing;
    const auto fails = fake::read_fails;
    const auto would_block = fake::read_would_block;
    return {
        // The first part waits at the start; the rest of the line follows.
        // Each answer peeks and reads until its line feed has come.
        {.what = "a line in two parts",
         .descriptor = kind::pipe,
         .input = worked,
         .steps = {3, 3},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3,
         .peeks = 4},
        {.what = "a line in three parts",
         .descriptor = kind::stream_socket,
         .input = worked,
         .steps = {1, 1, 2, 2},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 5},
        // After 2047 bytes the peek has room for one byte more, and the
        // answer ends at the buffer's end; the rest is the next answer.
        {.what = "a line longer than the buffer, in parts",
         .descriptor = kind::pipe,
         .input = long_line,
         .steps = {2047, 2047},
         .answers = {std::string(2047, 'x') + "y", "z\n", ""},
         .reads = 3,
         .peeks = 4},
        // Another reader emptied the pipe between the peek and the read:
        // the answer ends with what it had, and no more is asked.
        {.what = "a read finds nothing after a peek",
         .descriptor = kind::pipe,
         .input = worked,
         .steps = {0, nothing},
         .answers = {""},
         .left = worked,
         .reads = 1,
         .peeks = 1},
        {.what = "a read finds nothing mid-line",
         .descriptor = kind::stream_socket,
         .input = worked,
         .steps = {3, 3, 0, nothing},
         .answers = {"p1 ", "p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 5},
        // A read that fails after a peek ends the answer with what it had:
        // a failure is no count of bytes.
        {.what = "a read fails after a peek",
         .descriptor = kind::pipe,
         .input = worked,
         .steps = {0, fails},
         .answers = {""},
         .left = worked,
         .reads = 1,
         .peeks = 1},
        {.what = "a read fails after a peek, mid-line",
         .descriptor = kind::stream_socket,
         .input = worked,
         .steps = {3, 3, 0, fails},
         .answers = {"p1 ", "p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 5},
        // A peek that fails (no descriptor to spare for tee's pipe) leaves
        // the line to a byte at a time, from the start or mid-line.
        {.what = "a peek fails",
         .descriptor = kind::pipe,
         .input = worked,
         .steps = {fails},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 7,
         .peeks = 3},
        {.what = "a peek fails mid-line",
         .descriptor = kind::pipe,
         .input = worked,
         .steps = {3, 3, fails},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 5,
         .peeks = 4},
        // The bytes read after a failed peek fill only the room left: the
        // answer ends at the buffer's end.
        {.what = "a peek fails late in a long line",
         .descriptor = kind::stream_socket,
         .input = long_line,
         .steps = {2000, 2000, fails},
         .answers = {std::string(2047, 'x') + "y", "z\n", ""},
         .reads = 50,
         .peeks = 4},
        // A descriptor made non-blocking says that it would block while
        // nothing waits: that is waited for, and the peek or read is made
        // again, in the middle of a line too.
        {.what = "a peek would block",
         .descriptor = kind::pipe,
         .input = worked,
         .steps = {would_block, 3, 3, would_block},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3,
         .peeks = 6,
         .waits = 2},
        {.what = "a read would block after a peek",
         .descriptor = kind::stream_socket,
         .input = worked,
         .steps = {0, would_block},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3,
         .peeks = 3,
         .waits = 1},
        // Another holder took what came, twice: each EAGAIN is waited for.
        {.what = "a read would block twice after a peek",
         .descriptor = kind::stream_socket,
         .input = worked,
         .steps = {0, would_block, would_block},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 4,
         .peeks = 3,
         .waits = 2},
        // Another reader takes "p1 " between the peek and the read, which
        // then reaches past the line end: the answer is the line, and what
        // follows it answers the next prompt, which goes on with the rest
        // of its line. Nothing past what was peeked at is taken.
        {.what = "another reader takes bytes between the peek and the read",
         .descriptor = kind::pipe,
         .input = worked + "0 12\n",
         .answers = {"p2\n", "5 -3\n", "0 12\n", ""},
         .reads = 3,
         .peeks = 4,
         .others_take = {3}},
        {.what = "another reader takes bytes between a socket's peek and the read",
         .descriptor = kind::stream_socket,
         .input = worked + "0 12\n",
         .answers = {"p2\n", "5 -3\n", "0 12\n", ""},
         .reads = 3,
         .peeks = 4,
         .others_take = {3}},
        {.what = "a byte would block",
         .descriptor = kind::pipe_without_peeks,
         .input = worked,
         .steps = {1, would_block, 1, would_block},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 14,
         .waits = 2},
        // Another holder gives the socket a peek offset after the first
        // answer: from then on a peek could start past unread bytes, so
        // the rest is read a byte at a time.
        {.what = "a socket's peeks start to advance",
         .descriptor = kind::stream_socket,
         .input = worked + "rest\n",
         .answers = {"p1 p2\n", "5 -3\n", "rest\n", ""},
         .reads = 12,
         .peeks = 1,
         .peek_offsets = {false, true, true, true}},
        // At the end of input the peek sees nothing, and nothing is read.
        {.what = "end of input",
         .descriptor = kind::pipe,
         .input = "",
         .answers = {""},
         .reads = 0,
         .peeks = 1},
        {.what = "end of input a byte at a time",
         .descriptor = kind::pipe_without_peeks,
         .input = "ab",
         .answers = {"ab", ""},
         .reads = 4},
        // A console's \r\n is one line end; any other \r stays.
        {.what = "a console's lines",
         .descriptor = kind::console,
         .input = "p1 p2\r\n5\r -3\n\r\n",
         .answers = {"p1 p2\n", "5\r -3\n", "\n", ""},
         .reads = 4},
        {.what = "a console out of line-input mode",
         .descriptor = kind::console,
         .input = "p1 p2\r\n",
         .answers = {"p1 p2\r\n", ""},
         .reads = 8,
         .modes = {raw_mode}},
        // A read that ends between the \r and the \n of a line end.
        // A read that fails after a \r ends the answer there: the \r stays,
        // and the line feed after it is the next answer.
        {.what = "a console's read fails after a CR",
         .descriptor = kind::console,
         .input = "p1 p2\r\n5 -3\r\n",
         .steps = {6, fails},
         .answers = {"p1 p2\r", "\n", "5 -3\n", ""},
         .reads = 5},
        {.what = "a console's line end split across reads",
         .descriptor = kind::console,
         .input = "p1 p2\r\n5 -3\r\n",
         .steps = {6},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 4},
        // A line of 2047 bytes fills the buffer up to its \r: the next byte
        // shows the line end, and nothing is left behind for the next
        // answer.
        {.what = "a console's line of 2047 bytes",
         .descriptor = kind::console,
         .input = std::string(2047, 'a') + "\r\n5 -3\r\n",
         .answers = {std::string(2047, 'a') + "\n", "5 -3\n", ""},
         .reads = 4},
        {.what = "a console's line of 2048 bytes",
         .descriptor = kind::console,
         .input = std::string(2048, 'a') + "\r\n",
         .answers = {std::string(2048, 'a'), "\n", ""},
         .reads = 3},
        {.what = "a console's line of 2049 bytes",
         .descriptor = kind::console,
         .input = std::string(2049, 'a') + "\r\n",
         .answers = {std::string(2048, 'a'), "a\n", ""},
         .reads = 3},
        // A line longer than one read (the console reads characters, three
        // bytes of room each) is read on to its line feed.
        {.what = "a console's line longer than a read",
         .descriptor = kind::console,
         .input = std::string(1500, 'a') + "\r\n",
         .steps = {681, 681},
         .answers = {std::string(1500, 'a') + "\n", ""},
         .reads = 4},
        // A \r that fills the buffer but is no line end stays, and so does
        // what follows it.
        {.what = "a console's CR at the buffer's end, then more of the line",
         .descriptor = kind::console,
         .input = std::string(2047, 'a') + "\rz\r\n",
         .answers = {std::string(2047, 'a') + "\r", "z\n", ""},
         .reads = 4},
        {.what = "a console's CR inside a line that fills the buffer",
         .descriptor = kind::console,
         .input = std::string(2046, 'a') + "\rz\r\n",
         .answers = {std::string(2046, 'a') + "\rz", "\n", ""},
         .reads = 3},
        // A line feed typed inside a line (^J), or pasted lines: one read
        // holds them all, and each answers a prompt in turn.
        {.what = "a console's ^J inside a line",
         .descriptor = kind::console,
         .input = "p1\np2\r\n5 -3\r\n",
         .answers = {"p1\n", "p2\n", "5 -3\n", ""},
         .reads = 3,
         .lines = {8}},
        {.what = "a console's paste of four lines",
         .descriptor = kind::console,
         .input = "p1 p2\n5 -3\n0 12\n7 7\r\n",
         .answers = {"p1 p2\n", "5 -3\n", "0 12\n", "7 7\n", ""},
         .reads = 2,
         .lines = {23}},
        // Control-Z at the start of a line, then Enter, ends the input;
        // elsewhere it is a byte like any other.
        {.what = "a console's end-of-input key",
         .descriptor = kind::console,
         .input = "p1 p2\r\n\x1a\r\n5 -3\r\n",
         .answers = {"p1 p2\n", ""},
         .left = "5 -3\r\n",
         .reads = 2},
        {.what = "a console's end-of-input key inside a line",
         .descriptor = kind::console,
         .input = "a\x1a\r\n" + std::string(2048, 'a') + "\x1a\r\n",
         .answers = {"a\x1a\n", std::string(2048, 'a'), "\x1a\n", ""},
         .reads = 4},
        // A file that will not give bytes back keeps the whole block as
        // the answer, rather than lose what followed the line.
        {.what = "a file that refuses to seek back",
         .descriptor = kind::file,
         .input = worked + "rest\n",
         .answers = {worked + "rest\n", ""},
         .reads = 2,
         .seek_fails = true},
        {.what = "a file that seeks",
         .descriptor = kind::file,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 3},
        // A file may hand over less than asked before its end: a block
        // without a line feed is read on.
        // Each later block is read into the room that is left.
        {.what = "a file that hands over 1500 bytes a read, a line longer than the buffer",
         .descriptor = kind::file,
         .input = std::string(3000, 'n') + "\n",
         .steps = {1500, 1500, 1500, 1500},
         .answers = {std::string(2048, 'n'), std::string(952, 'n') + "\n", ""},
         .reads = 4},
        {.what = "a file that hands over 4 bytes a read",
         .descriptor = kind::file,
         .input = worked + "rest",
         .steps = {4, 4, 4, 4, 4, 4},
         .answers = {"p1 p2\n", "5 -3\n", "rest", ""},
         .reads = 7},
        // A terminal in line mode, while nothing was typed ahead: a read of
        // one byte waits for the line, and one more read takes the rest of
        // it; a byte at a time while something waits. What waits is asked
        // before each answer and once its first byte came.
        {.what = "a terminal, nothing typed ahead",
         .descriptor = kind::terminal,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 5,
         .waiting = {0, 5, 0, 4, 0}},
        {.what = "a terminal, lines typed ahead",
         .descriptor = kind::terminal,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 12,
         .waiting = {11, 5, 0}},
        // The rest of a terminal line that fails to be read is no bytes.
        {.what = "a terminal line whose rest fails to be read",
         .descriptor = kind::terminal,
         .input = worked,
         .steps = {0, fails},
         .answers = {"p", "1 p2\n", "5 -3\n", ""},
         .reads = 13,
         .waiting = {0, 5}},
        // A terminal that hangs up while the program waits (a pty whose
        // other side closed): its reads give nothing and its mode cannot be
        // asked, in line mode or out of it, and that is the end at once.
        {.what = "a terminal hangs up while the program waits",
         .descriptor = kind::terminal,
         .input = worked,
         .answers = {"p1 p2\n", ""},
         .left = "5 -3\n",
         .reads = 3,
         .waiting = {0, 5},
         .hangs_up_after = 2},
        {.what = "a terminal out of line mode hangs up while the program waits",
         .descriptor = kind::terminal,
         .input = worked,
         .answers = {"p1 p2\n", ""},
         .left = "5 -3\n",
         .reads = 7,
         .modes = {raw_mode},
         .hangs_up_after = 6},
        // A terminal that cannot say its mode promises nothing of a read of
        // nothing: that is the end, never waited past.
        {.what = "a terminal whose mode cannot be asked hands over nothing",
         .descriptor = kind::terminal,
         .input = worked,
         .steps = {nothing},
         .answers = {""},
         .left = worked,
         .reads = 1,
         .modes = {mode_unknown}},
        // A line that the terminal hands over is the answer whole, a line
        // feed typed literally inside it too.
        {.what = "a terminal line holding a literal line feed",
         .descriptor = kind::terminal,
         .input = "5\n -3\n0 12\n",
         .answers = {"5\n -3\n", "0 12\n", ""},
         .reads = 5,
         .waiting = {0, 5, 0, 4, 0},
         .lines = {6, 5}},
        // What waited ends mid-line: the line goes on with what is typed
        // next, read as typed input is.
        {.what = "a terminal, typed ahead up to mid-line",
         .descriptor = kind::terminal,
         .input = "5 -3\n",
         .answers = {"5 -3\n", ""},
         .reads = 6,
         .waiting = {3, 0, 1, 0}},
        // What waits ends where the terminal ended the line, at a line
        // end or where the end-of-file key was typed; the terminal drops
        // that key once the byte before it is read, so such a line typed
        // ahead goes on with the next.
        {.what = "a terminal, a line ended by the end-of-file key typed ahead",
         .descriptor = kind::terminal,
         .input = "ab cd1 2\n",
         .answers = {"ab cd1 2\n", ""},
         .reads = 8,
         .waiting = {5, 0, 3, 0}},
        {.what = "a terminal's own end-of-line byte, typed ahead",
         .descriptor = kind::terminal,
         .input = "p1 p2;5 -3;",
         .answers = {"p1 p2;", "5 -3;", ""},
         .reads = 12,
         .modes = {semicolon_ends_lines}},
        {.what = "a terminal's second end-of-line byte, typed ahead",
         .descriptor = kind::terminal,
         .input = "p1 p2;5 -3;",
         .answers = {"p1 p2;", "5 -3;", ""},
         .reads = 12,
         .modes = {semicolon_ends_lines_too}},
        {.what = "a terminal's own end-of-line byte, typed at the prompt",
         .descriptor = kind::terminal,
         .input = "p1 p2;5 -3;",
         .answers = {"p1 p2;", "5 -3;", ""},
         .reads = 5,
         .waiting = {0, 5, 0, 4, 0},
         .modes = {semicolon_ends_lines}},
        {.what = "a terminal that cannot say what waits",
         .descriptor = kind::terminal,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 12,
         .waiting = {-1, -1, -1}},
        // The terminal leaves line mode while the program waits: what came
        // is read a byte at a time, the lines stay apart.
        {.what = "a terminal leaves line mode during the wait",
         .descriptor = kind::terminal,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 12,
         .waits = 1,
         .waiting = {0},
         .modes = {line_mode, raw_mode}},
        // Out of line mode a terminal may hand over nothing while nothing
        // was typed: that is waited for, not the end of input.
        {.what = "a terminal out of line mode hands over nothing",
         .descriptor = kind::terminal,
         .input = worked,
         .steps = {1, nothing, 1},
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 13,
         .waits = 2,
         .modes = {raw_mode}},
        {.what = "a terminal's master side",
         .descriptor = kind::terminal_master,
         .input = worked,
         .answers = {"p1 p2\n", "5 -3\n", ""},
         .reads = 12},
    };
}

// The line buffer stands between two guards that no read may touch. The
// guards hold a line end, so that a read of the byte before the buffer
// cannot pass for one without a trace.
struct GuardedBuffer {
    static constexpr size_t guard = 4096;
    char bytes[guard + line_buffer_size + guard];

    GuardedBuffer() { memset(bytes, '\n', sizeof bytes); }
    MutBytes line() { return {bytes + guard, line_buffer_size}; }
    bool guards_intact() const {
        for (size_t i = 0; i < guard; ++i)
            if (bytes[i] != '\n' || bytes[guard + line_buffer_size + i] != '\n') return false;
        return true;
    }
};

}  // namespace

TEST(Reader, ScriptedDescriptors) {
    for (const ReaderCase& c : cases()) {
        SCOPED_TRACE(c.what);
        fake::reset();
        world.descriptor = c.descriptor;
        world.input = c.input;
        world.reads.steps = c.steps;
        world.seek_fails = c.seek_fails;
        world.waiting = c.waiting;
        world.modes = c.modes;
        world.lines = c.lines;
        world.peek_offsets.steps = c.peek_offsets;
        world.others_take.steps = c.others_take;
        world.hangs_up_after = c.hangs_up_after;

        auto buffer = std::make_unique<GuardedBuffer>();
        std::vector<std::string> answers;
        for (size_t i = 0; i < c.answers.size() + 2 && (answers.empty() || !answers.back().empty()); ++i) {
            MutBytes line = buffer->line();
            i64 n = read_stdin_answer(line);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, line.len);
            answers.emplace_back(line.data, static_cast<size_t>(n));
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_TRUE(buffer->guards_intact());
        EXPECT_EQ(world.input.substr(world.input_at), c.left);
        EXPECT_EQ(world.read_calls, c.reads);
        EXPECT_EQ(world.peeks, c.peeks);
        EXPECT_EQ(world.waits, c.waits);
    }
}

// An answer of a lone line feed (^J, then Enter) looks at no byte before
// it, though a \r stands there.
TEST(Reader, AConsoleLooksAtNothingBeforeTheAnswer) {
    fake::reset();
    world.descriptor = fake::kind::console;
    world.input = "\n\r\n";
    world.lines = {3};
    char bytes[1 + line_buffer_size];
    bytes[0] = '\r';
    std::vector<std::string> answers;
    for (int answer = 0; answer < 3; ++answer) {
        i64 n = read_stdin_answer({bytes + 1, line_buffer_size});
        answers.emplace_back(bytes + 1, static_cast<size_t>(n));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"\n", "\n", ""}));
    EXPECT_EQ(bytes[0], '\r');
}

TEST(Reader, ATerminalIsAskedItsModeBeforeEachAnswerAndAfterEachWait) {
    // Typed at each prompt: the mode before the answer, what waits, the
    // wait (a read of the line's first byte), and the mode and what waits
    // again once the line is there.
    fake::reset();
    world.descriptor = fake::kind::terminal;
    world.input = worked;
    world.waiting = {0, 5, 0, 4};
    char buf[line_buffer_size];
    for (int answer = 0; answer < 2; ++answer) read_stdin_answer({buf, sizeof buf});
    EXPECT_EQ(world.mode_questions, 4);
    EXPECT_EQ(world.waiting_questions, 4);
    EXPECT_EQ(world.read_calls, 4);
    EXPECT_EQ(world.waits, 0);
}

TEST(Reader, StandardInputIsLearntOnce) {
    // What the descriptor is stays: a file at the first answer is read as
    // a file at the last, whatever the world says in between.
    fake::reset();
    world.descriptor = fake::kind::file;
    world.input = worked;
    char buf[line_buffer_size];
    EXPECT_EQ(read_stdin_answer({buf, sizeof buf}), 6);
    world.descriptor = fake::kind::message_socket;
    EXPECT_EQ(read_stdin_answer({buf, sizeof buf}), 5);
    EXPECT_EQ(world.input_at, worked.size());
    forget_stdin();
    world.input_at = 0;
    EXPECT_EQ(read_stdin_answer({buf, sizeof buf}), 6);
    EXPECT_EQ(world.input_at, worked.size());  // a message is taken whole
}

namespace {

using sys::FileKind;
using sys::SocketType;
using Way = WayOfReading;

struct ChoiceCase {
    const char* what;
    Descriptor descriptor;
    Way way;
};

// What each kind of descriptor is decides the way it is read; where a
// kind keeps no promise to rest on, a byte at a time needs none.
const ChoiceCase choices[] = {
    {"regular file", {.kind = FileKind::Regular, .seekable = true}, Way::SeekBack},
    {"regular file that cannot seek", {.kind = FileKind::Regular}, Way::ByteAtATime},
    {"device that is no terminal", {.kind = FileKind::CharacterDevice}, Way::OneRead},
    {"terminal", {.kind = FileKind::CharacterDevice, .terminal = true}, Way::Terminal},
    {"terminal's master side",
     {.kind = FileKind::CharacterDevice, .terminal = true, .terminal_master = true},
     Way::ByteAtATime},
    {"console", {.kind = FileKind::CharacterDevice, .terminal = true, .crlf_lines = true}, Way::Console},
    {"pipe that can be peeked at", {.kind = FileKind::Pipe, .pipe_peekable = true}, Way::PeekPipe},
    {"pipe, without tee", {.kind = FileKind::Pipe}, Way::ByteAtATime},
    {"stream socket", {.kind = FileKind::Socket, .socket = SocketType::Stream}, Way::PeekSocket},
    {"message socket", {.kind = FileKind::Socket, .socket = SocketType::Messages}, Way::OneRead},
    {"socket that cannot say its type", {.kind = FileKind::Socket}, Way::ByteAtATime},
    {"directory or other", {.kind = FileKind::Other}, Way::ByteAtATime},
    {"closed descriptor", {}, Way::ByteAtATime},
};

}  // namespace

TEST(WayOfReading, ChosenFromWhatTheDescriptorIs) {
    for (const ChoiceCase& c : choices) EXPECT_EQ(way_of_reading(c.descriptor), c.way) << c.what;
}

TEST(HeldBytes, GoNoFurtherThanTheBufferTheyAreTakenInto) {
    // A console character that a read decoded into a few held bytes (ë
    // and a line feed, out of line-input mode) goes out a byte at a time
    // into a buffer of one byte, and nothing past that byte is written.
    Held<4> held;
    memcpy(held.bytes, "\xc3\xab\n", 3);
    held.filled(3);
    char bytes[3] = {'-', '-', '-'};
    std::string out;
    while (held.left() > 0) {
        ASSERT_EQ(held.take({bytes + 1, 1}, held.left()), 1);
        out += bytes[1];
        EXPECT_EQ(std::string(bytes, 3), std::string("-") + bytes[1] + "-");
    }
    EXPECT_EQ(out, "\xc3\xab\n");
}

TEST(List, AppendsItsOwnElementWhileItGrows) {
    // The element appended may live in the storage that the append moves.
    List<i64> list;
    for (i64 v : {11, 22, 33, 44}) ASSERT_TRUE(list.append(v));
    ASSERT_EQ(list.len, list.cap);
    ASSERT_TRUE(list.append(list.data[0]));
    EXPECT_EQ(list.data[4], 11);
    list.release();
}
