#include "console/input.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "console/reader.h"
#include "fd_helpers.h"

using namespace console;
using testing_fd::Fd;

namespace {

std::vector<std::string> strings(const ItemList& list) {
    std::vector<std::string> out;
    for (i64 i = 0; i < list.len; ++i) out.emplace_back(list.data[i].data, list.data[i].len);
    return out;
}

std::vector<std::string> split_strings(const std::string& text) {
    SplitResult r = split(Text(text.data(), static_cast<i64>(text.size())), ' ');
    EXPECT_FALSE(r.out_of_memory);
    std::vector<std::string> out = strings(r.list);
    r.list.release();
    return out;
}

// Reads answers from `fd` until one comes back empty; each answer is
// turned into its items, as the game sees them.
std::vector<std::vector<std::string>> answers(int fd, WayOfReading way) {
    std::vector<std::vector<std::string>> all;
    char buf[line_buffer_size];
    Input input{fd, way};
    for (;;) {
        i64 n = read_answer(input, {buf, sizeof buf});
        if (n == 0) break;
        Text text = answer_text(buf, n);
        all.push_back(split_strings(std::string(text.data, static_cast<size_t>(text.len))));
    }
    return all;
}

using Answers = std::vector<std::vector<std::string>>;

struct InputCase {
    const char* what;
    std::string input;
    Answers expected;
};

std::vector<InputCase> input_cases() {
    return {
        {"two names", "AB CD\n", {{"AB", "CD"}}},
        {"line feed alone", "\n", {{""}}},
        {"two spaces", "AB  CD\n", {{"AB", "", "CD"}}},
        {"leading space", " AB\n", {{"", "AB"}}},
        {"trailing space", "AB \n", {{"AB", ""}}},
        {"space alone", " \n", {{"", ""}}},
        {"tab stays inside", "AB\tCD\n", {{"AB\tCD"}}},
        {"carriage return stays", "AB CD\r\n", {{"AB", "CD\r"}}},
        {"no line feed keeps every byte", "AB CD", {{"AB", "CD"}}},
        {"one byte, no line feed", "A", {{"A"}}},
        {"lines at hand stay apart", "AB CD\n1 2\n", {{"AB", "CD"}, {"1", "2"}}},
        {"zero and high bytes",
         std::string("a\0b \xff\xc3\xa9\n", 8),
         {{std::string("a\0b", 3), "\xff\xc3\xa9"}}},
        {"2047 spaces", std::string(2047, ' ') + "\n", {std::vector<std::string>(2048, "")}},
        {"2048-byte line then feed", std::string(2048, 'x') + "\n", {{std::string(2048, 'x')}, {""}}},
        {"5000-byte line",
         std::string(5000, 'y') + "\nz\n",
         {{std::string(2048, 'y')}, {std::string(2048, 'y')}, {std::string(904, 'y')}, {"z"}}},
        {"empty input", "", {}},
    };
}

}  // namespace

TEST(Split, CountIsSpacesPlusOneAndItemsRebuildTheText) {
    for (const char* text : {"", " ", "a", "a b", "  ", "a  b  ", " x y z "}) {
        std::vector<std::string> items = split_strings(text);
        std::string rebuilt;
        for (size_t i = 0; i < items.size(); ++i) rebuilt += (i ? " " : "") + items[i];
        EXPECT_EQ(rebuilt, text);
        size_t spaces = 0;
        for (const char* c = text; *c; ++c) spaces += *c == ' ';
        EXPECT_EQ(items.size(), spaces + 1) << '"' << text << '"';
    }
}

TEST(Split, EmptyTextWithoutStorageGivesOneEmptyItem) {
    SplitResult r = split(Text(), ' ');
    ASSERT_EQ(r.list.len, 1);
    EXPECT_EQ(r.list.data[0].len, 0);
    r.list.release();
    EXPECT_EQ(r.list.data, nullptr);
}

namespace {

testing_fd::Pipe regular_file() {
    return {testing_fd::temp_file(""), Fd()};
}
testing_fd::Pipe pipe() {
    return testing_fd::make_pipe();
}
testing_fd::Pipe packet_pipe() {
    return testing_fd::make_pipe(true);
}

#ifdef _WIN32
testing_fd::Pipe null_device() {
    return {testing_fd::null_device(), Fd()};
}
// A handle's value after it was closed.
int closed_descriptor() {
    return testing_fd::make_pipe().read_end.get();
}
#else
// Descriptors to read from alone, as a pipe's read end without a writer.
testing_fd::Pipe read_only(const char* path, int flags) {
    return {Fd(::open(path, O_RDONLY | flags)), Fd()};
}
testing_fd::Pipe null_device() {
    return read_only("/dev/null", 0);
}
int closed_descriptor() {
    return 987;
}
testing_fd::Pipe directory() {
    return read_only("/", O_DIRECTORY);
}
testing_fd::Pipe line_terminal() {
    return testing_fd::make_terminal(testing_fd::TerminalMode::Lines);
}
testing_fd::Pipe raw_terminal() {
    return testing_fd::make_terminal(testing_fd::TerminalMode::Raw);
}
testing_fd::Pipe terminal_edited_elsewhere() {
    return testing_fd::make_terminal(testing_fd::TerminalMode::EditedElsewhere);
}
testing_fd::Pipe stream_socket() {
    return testing_fd::make_socket_pair(SOCK_STREAM);
}
testing_fd::Pipe packet_socket() {
    return testing_fd::make_socket_pair(SOCK_SEQPACKET);
}
testing_fd::Pipe datagram_socket() {
    return testing_fd::make_socket_pair(SOCK_DGRAM);
}
#if !SCOREKEEPER_EMULATED
testing_fd::Pipe socket_with_peek_offset() {
    return testing_fd::make_socket_pair_with_peek_offset();
}
#endif
// The other side of a terminal, which has no lines, though it answers as
// the terminal does.
testing_fd::Pipe terminal_master() {
    testing_fd::Pipe terminal = line_terminal();
    return {std::move(terminal.write_end), std::move(terminal.read_end)};
}
// A bound socket opened by its path, which fstat knows for a socket but
// which cannot be asked its type, nor be read.
testing_fd::Pipe socket_by_path() {
    std::string path = testing_fd::bound_socket_path();
    Fd fd(::open(path.c_str(), O_PATH));
    ::unlink(path.c_str());
    return {std::move(fd), Fd()};
}
#endif

// A descriptor of some kind, made afresh, and the way it is to be read.
struct MadeDescriptor {
    const char* what;
    testing_fd::Pipe (*make)();
    WayOfReading way;
};

// Pipes are peeked at where the system has tee(2), and on Windows.
#ifdef _WIN32
constexpr WayOfReading pipe_way = WayOfReading::PeekPipe;
#else
constexpr WayOfReading pipe_way = SCOREKEEPER_PEEK_PIPES ? WayOfReading::PeekPipe : WayOfReading::ByteAtATime;
#endif

}  // namespace

namespace {

// A descriptor whose reads give some bytes, then end of input, and the
// way the program would read it.
struct Source {
    const char* what;
    WayOfReading way;
    Fd (*make)(const std::string& bytes);
};

// The read end of a new pair of descriptors holding `bytes`, its writer gone.
template <testing_fd::Pipe (*make)()>
Fd holding(const std::string& bytes) {
    testing_fd::Pipe p = make();
    testing_fd::write_all(p.write_end.get(), bytes);
    return std::move(p.read_end);
}

// Every way of reading input that keeps a stream of bytes: each answer is
// one line of it, whatever the bytes.
const Source streams[] = {
    {"regular file", WayOfReading::SeekBack, testing_fd::temp_file},
    {"pipe", pipe_way, holding<pipe>},
#ifndef _WIN32
    {"stream socket", WayOfReading::PeekSocket, holding<stream_socket>},
#endif
    {"pipe read a byte at a time", WayOfReading::ByteAtATime, holding<pipe>},
};

}  // namespace

TEST(ReadAnswer, OneLinePerAnswerFromEveryStream) {
    for (const Source& source : streams) {
        for (const InputCase& c : input_cases()) {
            Fd fd = source.make(c.input);
            EXPECT_EQ(answers(fd.get(), source.way), c.expected) << source.what << ": " << c.what;
        }
    }
}

TEST(ReadAnswer, LeavesTheRestOfAStreamForTheNextReader) {
    for (const Source& source : streams) {
        Fd fd = source.make("p1 p2\nrest of it\n");
        char buf[line_buffer_size];
        Input input{fd.get(), source.way};
        EXPECT_EQ(read_answer(input, {buf, sizeof buf}), 6) << source.what;
        EXPECT_EQ(testing_fd::drain(fd.get()), "rest of it\n") << source.what;
    }
}

#ifndef _WIN32
// Messages, terminals and peek offsets: Linux's own descriptors.
TEST(ReadAnswer, OneMessagePerAnswer) {
    // A message is handed over whole or not at all: what follows its first
    // line, and what does not fit, is lost with it; the next message stays.
    const std::string long_line = std::string(3000, 'x') + "\n";
    const std::vector<std::string> messages = {"AB CD\n", "1 2\nlost\n", long_line, "left\n"};
    const Answers expected = {{"AB", "CD"}, {"1", "2"}, {std::string(line_buffer_size, 'x')}};
    struct {
        const char* what;
        testing_fd::Pipe (*make)();
    } sources[] = {
        {"sequenced-packet socket", packet_socket},
        {"datagram socket", datagram_socket},
        {"packet pipe", packet_pipe},
    };
    for (const auto& source : sources) {
        // Read a byte at a time, as where there is no tee(2), a packet
        // loses all but its first byte; only Linux has packet pipes.
        if (source.make == packet_pipe && pipe_way != WayOfReading::PeekPipe) continue;
        testing_fd::Pipe p = source.make();
        for (const std::string& m : messages) testing_fd::write_all(p.write_end.get(), m);
        WayOfReading way = way_of_reading(sys::describe(p.read_end.get()));
        Answers got;
        char buf[line_buffer_size];
        Input input{p.read_end.get(), way};
        for (size_t i = 0; i < expected.size(); ++i) {
            i64 n = read_answer(input, {buf, sizeof buf});
            Text text = answer_text(buf, n);
            got.push_back(split_strings(std::string(text.data, static_cast<size_t>(text.len))));
        }
        EXPECT_EQ(got, expected) << source.what;
        ssize_t n = ::read(p.read_end.get(), buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "left\n") << source.what;
    }
}

TEST(ReadAnswer, EveryTerminalLineByLine) {
    // Whatever a terminal's mode, whatever mode the typing came in, and
    // whatever mode another program sets between two answers, each answer
    // is one line of what was typed ahead, and the rest waits for the next
    // reader. Typed out of line mode, all of it is one line to a terminal
    // that is back in line mode; edited elsewhere, a terminal hands over
    // whatever came.
    using testing_fd::TerminalMode;
    struct {
        const char* what;
        TerminalMode typed_in;
        TerminalMode read_in;
        TerminalMode after_the_first_answer;
    } terminals[] = {
        {"in line mode", TerminalMode::Lines, TerminalMode::Lines, TerminalMode::Lines},
        {"out of line mode", TerminalMode::Raw, TerminalMode::Raw, TerminalMode::Raw},
        {"in line mode, typed ahead out of it", TerminalMode::Raw, TerminalMode::Lines, TerminalMode::Lines},
        {"edited elsewhere", TerminalMode::EditedElsewhere, TerminalMode::EditedElsewhere,
         TerminalMode::EditedElsewhere},
        {"leaves line mode", TerminalMode::Lines, TerminalMode::Lines, TerminalMode::Raw},
        {"comes back to line mode", TerminalMode::Raw, TerminalMode::Raw, TerminalMode::Lines},
    };
    for (const auto& t : terminals) {
        testing_fd::Pipe terminal = testing_fd::make_terminal(t.typed_in);
        testing_fd::write_all(terminal.write_end.get(), "AB CD\n1 2\nleft\n");
        testing_fd::set_terminal_mode(terminal.read_end.get(), t.read_in);
        WayOfReading way = way_of_reading(sys::describe(terminal.read_end.get()));
        EXPECT_EQ(way, WayOfReading::Terminal) << t.what;
        char buf[line_buffer_size];
        Input input{terminal.read_end.get(), way};
        for (std::string line : {"AB CD\n", "1 2\n"}) {
            i64 n = read_answer(input, {buf, sizeof buf});
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), line) << t.what;
            testing_fd::set_terminal_mode(terminal.read_end.get(), t.after_the_first_answer);
        }
        ::fcntl(terminal.read_end.get(), F_SETFL, O_NONBLOCK);
        EXPECT_EQ(testing_fd::drain(terminal.read_end.get()), "left\n") << t.what;
    }
}

// qemu-user cannot set a socket's peek offset for the program it runs; the
// end-to-end tests set it from outside instead.
#if !SCOREKEEPER_EMULATED
TEST(ReadAnswer, StreamSocketWhosePeeksAdvance) {
    // Each peek would start behind what the last one saw; a byte at a time
    // needs no peek. The offset may be there from the start, or turned on
    // by another holder of the socket after the first answer.
    for (bool from_the_start : {true, false}) {
        testing_fd::Pipe p = from_the_start ? socket_with_peek_offset() : stream_socket();
        testing_fd::write_all(p.write_end.get(), "p1 p2\n5 -3\n0 12\nrest\n");
        ::shutdown(p.write_end.get(), SHUT_WR);
        WayOfReading way = way_of_reading(sys::describe(p.read_end.get()));
        char buf[line_buffer_size];
        Input input{p.read_end.get(), way};
        for (std::string line : {"p1 p2\n", "5 -3\n", "0 12\n"}) {
            i64 n = read_answer(input, {buf, sizeof buf});
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), line) << from_the_start;
            int offset = 0;
            ASSERT_EQ(::setsockopt(p.read_end.get(), SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset), 0);
            // A peek of our own moves the offset past the next line.
            ::recv(p.read_end.get(), buf, 4, MSG_PEEK);
        }
        EXPECT_EQ(testing_fd::drain(p.read_end.get()), "rest\n") << from_the_start;
    }
}
#endif
#endif

TEST(ReadAnswer, NothingComesFromFailedReads) {
    const WayOfReading every_way[] = {
        WayOfReading::SeekBack, WayOfReading::OneRead, WayOfReading::Terminal,   WayOfReading::PeekSocket,
        WayOfReading::PeekPipe, WayOfReading::Console, WayOfReading::ByteAtATime};
    char buf[line_buffer_size];
    int closed = closed_descriptor();
    for (WayOfReading way : every_way) {
        Input input{closed, way};
        EXPECT_EQ(read_answer(input, {buf, sizeof buf}), 0);
    }
#ifndef _WIN32
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY));
    for (WayOfReading way : every_way) {
        Input input{dir.get(), way};
        EXPECT_EQ(read_answer(input, {buf, sizeof buf}), 0);
    }
    // A non-blocking pipe whose writer is gone ends, and one that ran dry
    // mid-line gives what it had.
    for (WayOfReading way : {WayOfReading::PeekPipe, WayOfReading::ByteAtATime}) {
        testing_fd::Pipe p = testing_fd::make_pipe();
        ::fcntl(p.read_end.get(), F_SETFL, O_NONBLOCK);
        testing_fd::write_all(p.write_end.get(), "ab");
        p.write_end.reset();
        Input input{p.read_end.get(), way};
        EXPECT_EQ(read_answer(input, {buf, sizeof buf}), 2);
        EXPECT_EQ(read_answer(input, {buf, sizeof buf}), 0);
    }
#endif
}

// Under qemu-user a test cannot start the thread that reads; the
// end-to-end tests make the descriptor non-blocking from outside instead.
#if !defined(_WIN32) && !SCOREKEEPER_EMULATED
TEST(ReadAnswer, ADescriptorMadeNonBlockingIsWaitedFor) {
    // Another holder sets O_NONBLOCK: a read or a peek then finds nothing
    // yet (EAGAIN), which is no end of the answer. The line is typed in two
    // parts, each once the reader waits for it.
    struct {
        const char* what;
        testing_fd::Pipe (*make)();
        WayOfReading way;
    } sources[] = {
        {"pipe", pipe, pipe_way},
        {"pipe read a byte at a time", pipe, WayOfReading::ByteAtATime},
        {"stream socket", stream_socket, WayOfReading::PeekSocket},
        {"terminal", line_terminal, WayOfReading::Terminal},
        {"terminal out of line mode", raw_terminal, WayOfReading::Terminal},
    };
    for (const auto& source : sources) {
        testing_fd::Pipe p = source.make();
        ::fcntl(p.read_end.get(), F_SETFL, O_NONBLOCK);
        char buf[line_buffer_size];
        i64 n = -1;
        Input input{p.read_end.get(), source.way};
        testing_fd::Reader reader([&] { n = read_answer(input, {buf, sizeof buf}); });
        for (const char* part : {"5 -", "3\nleft\n"}) {
            reader.wait_until_it_waits_for_input();
            testing_fd::write_all(p.write_end.get(), part);
        }
        reader.join();
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "5 -3\n") << source.what;
    }
}
#endif

TEST(WayOfReading, LearntFromEveryKindOfDescriptor) {
    // The facts each kind of descriptor gives, through the way they choose.
    const MadeDescriptor cases[] = {
        {"regular file", regular_file, WayOfReading::SeekBack},
        {"the null device", null_device, WayOfReading::OneRead},
        {"pipe", pipe, pipe_way},
        {"packet pipe", packet_pipe, pipe_way},
#ifndef _WIN32
        {"terminal in line mode", line_terminal, WayOfReading::Terminal},
        {"terminal out of line mode", raw_terminal, WayOfReading::Terminal},
        {"terminal edited elsewhere", terminal_edited_elsewhere, WayOfReading::Terminal},
        {"terminal master", terminal_master, WayOfReading::ByteAtATime},
        {"stream socket", stream_socket, WayOfReading::PeekSocket},
#if !SCOREKEEPER_EMULATED
        {"stream socket whose peeks advance", socket_with_peek_offset, WayOfReading::PeekSocket},
#endif
        {"sequenced-packet socket", packet_socket, WayOfReading::OneRead},
        {"datagram socket", datagram_socket, WayOfReading::OneRead},
        {"directory", directory, WayOfReading::ByteAtATime},
        {"socket opened by its path", socket_by_path, WayOfReading::ByteAtATime},
#endif
    };
    for (const auto& c : cases) {
        testing_fd::Pipe made = c.make();
        EXPECT_EQ(way_of_reading(sys::describe(made.read_end.get())), c.way) << c.what;
    }
    sys::Descriptor closed = sys::describe(closed_descriptor());
    EXPECT_EQ(closed.kind, sys::FileKind::Unknown);
    EXPECT_EQ(way_of_reading(closed), WayOfReading::ByteAtATime) << "a closed descriptor";
}

TEST(AnswerText, DropsOnlyALineFeed) {
    struct {
        const char* answer;
        const char* text;
    } cases[] = {{"ab\n", "ab"}, {"ab", "ab"}, {"\n", ""}, {"ab\r", "ab\r"}, {"a\n\n", "a\n"}};
    for (auto c : cases) {
        Text t = answer_text(c.answer, static_cast<i64>(strlen(c.answer)));
        EXPECT_EQ(std::string(t.data, static_cast<size_t>(t.len)), c.text);
    }
    EXPECT_EQ(answer_text("", 0).len, 0);
}

// The layer's answers that the fakes stand for, asked of real descriptors.
#ifndef _WIN32
TEST(System, AHungUpTerminalSaysSoAndReadsNothing) {
    // A pty whose other side closed: poll says POLLIN|POLLHUP, which is a
    // hang-up; every read gives nothing, and the mode cannot be asked. So
    // fake::World::hangs_up_after answers.
    testing_fd::Pipe terminal = line_terminal();
    testing_fd::write_all(terminal.write_end.get(), "typed\n");
    terminal.write_end.reset();
    char buf[16];
    EXPECT_EQ(sys::wait_for_input(terminal.read_end.get()), sys::Readiness::HungUp);
    sys::IoResult got = sys::read(terminal.read_end.get(), {buf, sizeof buf});
    EXPECT_EQ((std::pair{got.count, got.would_block}), (std::pair{i64{0}, false}));
    EXPECT_FALSE(sys::terminal_mode(terminal.read_end.get()).known);
}

TEST(System, APipeWhoseWriterIsGoneHungUpWithItsBytesLeft) {
    testing_fd::Pipe p = testing_fd::make_pipe();
    testing_fd::write_all(p.write_end.get(), "ab");
    p.write_end.reset();
    char buf[16];
    EXPECT_EQ(sys::wait_for_input(p.read_end.get()), sys::Readiness::HungUp);
    EXPECT_EQ(sys::read(p.read_end.get(), {buf, sizeof buf}).count, 2);
    EXPECT_EQ(sys::read(p.read_end.get(), {buf, sizeof buf}).count, 0);
}

TEST(System, ATerminalsEndOfLineBytesAreAsked) {
    testing_fd::Pipe terminal = line_terminal();
    struct termios mode;
    ASSERT_EQ(::tcgetattr(terminal.read_end.get(), &mode), 0);
    mode.c_cc[VEOL] = ';';
    mode.c_cc[VEOL2] = '#';
    ASSERT_EQ(::tcsetattr(terminal.read_end.get(), TCSANOW, &mode), 0);
    sys::TerminalMode now = sys::terminal_mode(terminal.read_end.get());
    EXPECT_EQ(std::string(now.line_ends.bytes, 3), "\n;#");
}
#endif

// An empty pipe whose writer is still there would block (on Linux once it
// is non-blocking; a Windows peek never waits); once the writer is gone it
// is at its end. Without tee the peek fails, whatever the pipe holds.
TEST(System, AnEmptyPipeWouldBlockWhileItsWriterIsThere) {
    testing_fd::Pipe p = testing_fd::make_pipe();
    char buf[16];
    if (pipe_way != WayOfReading::PeekPipe) {
        sys::IoResult seen = sys::peek_pipe(p.read_end.get(), {buf, sizeof buf});
        EXPECT_EQ((std::pair{seen.count, seen.would_block}), (std::pair{i64{-1}, false}));
        return;
    }
#ifndef _WIN32
    ::fcntl(p.read_end.get(), F_SETFL, O_NONBLOCK);
#endif
    sys::IoResult seen = sys::peek_pipe(p.read_end.get(), {buf, sizeof buf});
    EXPECT_EQ((std::pair{seen.count, seen.would_block}), (std::pair{i64{-1}, true}));
    p.write_end.reset();
    seen = sys::peek_pipe(p.read_end.get(), {buf, sizeof buf});
    EXPECT_EQ((std::pair{seen.count, seen.would_block}), (std::pair{i64{0}, false}));
}
