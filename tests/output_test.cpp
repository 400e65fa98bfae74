#include "console/output.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fd_helpers.h"

using namespace console;
using namespace console::detail;  // the layers beneath print
using testing_fd::make_pipe;
using testing_fd::packet_sizes;

namespace {

// The arguments of one output call, made as print makes them.
template <class... T>
struct ArgArray {
    explicit ArgArray(const T&... values) : args{Arg(values)...} {}
    Args view() const { return Args{args, sizeof...(T)}; }
    Arg args[sizeof...(T)];
};
template <>
struct ArgArray<> {
    static Args view() { return Args{nullptr, 0}; }
};

// What one println with these arguments writes, read back from a pipe.
template <class... T>
std::string rendered(const T&... values) {
    testing_fd::Pipe p = make_pipe();
    i64 count = fprintln(p.write_end.get(), ArgArray<T...>(values...).view(), literal(" "), true);
    p.write_end.reset();
    std::string bytes = testing_fd::drain(p.read_end.get());
    EXPECT_EQ(count, static_cast<i64>(bytes.size()));
    return bytes;
}

Text text(const std::string& s) {
    return Text(s.data(), static_cast<i64>(s.size()));
}

List<i64> scores(std::initializer_list<i64> values) {
    List<i64> l;
    for (i64 v : values) EXPECT_TRUE(l.append(v));
    return l;
}

// The cuts of one output call: the size of each write(2) it made.
template <class... T>
std::vector<size_t> packets(bool line_end, const T&... values) {
    testing_fd::Pipe p = make_pipe(true);
    (line_end ? fprintln : fprint)(p.write_end.get(), ArgArray<T...>(values...).view(), literal(" "), true);
    p.write_end.reset();
    return packet_sizes(p.read_end.get());
}

template <class... T>
std::vector<size_t> packets_of_println(const T&... values) {
    return packets(true, values...);
}

template <class... T>
std::vector<size_t> packets_of_print(const T&... values) {
    return packets(false, values...);
}

const Text name_label = literal("Name:");

}  // namespace

TEST(Render, IntegersInDecimal) {
    struct {
        i64 value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {-3, "-3"},
                 {10, "10"},
                 {-100, "-100"},
                 {INT64_MAX, "9223372036854775807"},
                 {INT64_MIN, "-9223372036854775808"}};
    for (auto c : cases) EXPECT_EQ(rendered(c.value), std::string(c.text) + "\n");
}

TEST(Render, ListsEmptyNestedAndOfTexts) {
    List<List<i64>> table;
    EXPECT_EQ(rendered(table), "[]\n");
    List<i64> none;  // never grew: no storage at all
    ASSERT_TRUE(table.append(none));
    EXPECT_EQ(rendered(table), "[[]]\n");
    ASSERT_TRUE(table.append(scores({25, -10, 0})));
    ASSERT_TRUE(table.append(scores({INT64_MIN})));
    EXPECT_EQ(rendered(table), "[[], [25, -10, 0], [-9223372036854775808]]\n");
    EXPECT_EQ(rendered(table.data[1]), "[25, -10, 0]\n");
    for (i64 i = 0; i < table.len; ++i) table.data[i].release();
    table.release();

    // Texts inside a list are their bytes too: no quotes, no escapes.
    List<Text> names;
    for (Text name : {literal("p1"), Text(), literal("a, b\t")}) ASSERT_TRUE(names.append(name));
    EXPECT_EQ(rendered(names), "[p1, , a, b\t]\n");
    names.release();
}

TEST(Render, SeparatorGoesBetweenEveryTwoArguments) {
    EXPECT_EQ(rendered(), "\n");
    EXPECT_EQ(rendered(name_label, Text()), "Name: \n");
    EXPECT_EQ(rendered(Text(), Text()), " \n");
    EXPECT_EQ(rendered(literal("a"), i64{1}, literal("b")), "a 1 b\n");
    std::string odd("\t\r\xff\0x", 5);
    EXPECT_EQ(rendered(text(odd)), odd + "\n");
}

#ifndef _WIN32
// What waits unflushed shows in a pipe read without waiting.
TEST(Render, WithoutTheFlushFlagBytesWaitInTheWriter) {
    testing_fd::Pipe p = make_pipe();
    fcntl(p.read_end.get(), F_SETFL, O_NONBLOCK);
    BufferedWriter w(p.write_end.get());
    const Text name = literal("p1");
    const Text empty;
    EXPECT_EQ(wprint(w, ArgArray<Text, Text>(name, empty).view(), literal(" "), false), 3);
    EXPECT_EQ(w.buffered(), 3);
    EXPECT_EQ(testing_fd::drain(p.read_end.get()), "");
    EXPECT_EQ(writer_flush(w), Error::None);
    EXPECT_EQ(w.buffered(), 0);
    EXPECT_EQ(testing_fd::drain(p.read_end.get()), "p1 ");
    // The count is of this call alone.
    EXPECT_EQ(wprintln(w, ArgArray<Text>(name).view(), literal(" "), true), 3);
    EXPECT_EQ(testing_fd::drain(p.read_end.get()), "p1\n");
}
#endif

TEST(Fprint, OneWritePerCallUpTo1024Bytes) {
    EXPECT_EQ(packets_of_print(literal("Enter Names: ")), std::vector<size_t>{13});
    EXPECT_EQ(packets_of_println(), std::vector<size_t>{1});
    EXPECT_EQ(packets_of_print(), std::vector<size_t>{});
    EXPECT_EQ(packets_of_print(Text()), std::vector<size_t>{});

    std::string fill(1018, 'n');  // "Name:" + space + 1018 + line feed = 1025
    EXPECT_EQ(packets_of_println(name_label, text(fill.substr(1))), std::vector<size_t>{1024});
    EXPECT_EQ(packets_of_println(name_label, text(fill)), (std::vector<size_t>{1024, 1}));
    // A round header's entry that fills the buffer to the byte.
    EXPECT_EQ(packets_of_print(text(std::string(1023, 'n')), Text()), std::vector<size_t>{1024});
}

TEST(Fprint, LongOutputInTheDocumentedCuts) {
    std::string name(1500, 'x');
    // Buffered from the front: 6 + 1018 bytes, then the rest and the feed.
    EXPECT_EQ(packets_of_println(name_label, text(name)), (std::vector<size_t>{1024, 483}));
    // An empty buffer lets a large write go straight past it.
    EXPECT_EQ(packets_of_print(text(name), Text()), (std::vector<size_t>{1500, 1}));
}

// What a bufferful at a time makes of `bytes`: 1024-byte writes, then the rest.
std::vector<size_t> bufferfuls(size_t bytes) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < bytes; at += 1024) cuts.push_back(std::min<size_t>(1024, bytes - at));
    return cuts;
}

// A list of integers goes into the buffer in one piece when its longest
// rendering fits the room left, and piece by piece when it might not:
// either way the same bytes, cut where the buffer fills, whatever room the
// text in front of it leaves.
TEST(Fprint, ListsFillTheBufferToTheByte) {
    // A short list, and lists as long as their kind renders (the
    // smallest integer, several times), which fill the room to the byte.
    const std::string min_text = "-9223372036854775808";
    struct {
        List<i64> list;
        std::string text;
    } lists[] = {
        {scores({7, -22, INT64_MIN}), "[7, -22, " + min_text + "]"},
        {scores({INT64_MIN}), "[" + min_text + "]"},
        {scores({INT64_MIN, INT64_MIN, INT64_MIN}), "[" + min_text + ", " + min_text + ", " + min_text + "]"},
    };
    for (auto& l : lists) {
        for (size_t lead = 940; lead <= 1024; ++lead) {
            SCOPED_TRACE(l.text + " after " + std::to_string(lead));
            std::string head(lead, 'h');
            std::string expected = head + " " + l.text + "\n";
            EXPECT_EQ(rendered(text(head), l.list), expected);
            EXPECT_EQ(packets_of_println(text(head), l.list), bufferfuls(expected.size()));
        }
        l.list.release();
    }

    // Each score list of a table takes the test of its own.
    List<List<i64>> table;
    std::string expected = "[";
    for (i64 i = 0; i < 100; ++i) {
        ASSERT_TRUE(table.append(scores({i, -i * 1000, 5})));
        expected += (i ? ", [" : "[") + std::to_string(i) + ", " + std::to_string(-i * 1000) + ", 5]";
    }
    expected += "]\n";
    EXPECT_EQ(rendered(table), expected);
    EXPECT_EQ(packets_of_println(table), bufferfuls(expected.size()));
    for (i64 i = 0; i < table.len; ++i) table.data[i].release();
    table.release();
}

TEST(Fprint, LongOutputArrivesCompleteAndInOrder) {
    List<List<i64>> table;
    std::string expected = "[";
    for (i64 i = 0; i < 2048; ++i) {
        ASSERT_TRUE(table.append(scores({i, -i})));
        expected += (i ? ", [" : "[") + std::to_string(i) + ", " + std::to_string(-i) + "]";
    }
    expected += "]\n";
    testing_fd::Pipe p = make_pipe();
#ifndef _WIN32
    ASSERT_EQ(fcntl(p.write_end.get(), F_SETPIPE_SZ, 1 << 20), 1 << 20);
#endif
    fprintln(p.write_end.get(), ArgArray<List<List<i64>>>(table).view(), literal(" "), true);
    p.write_end.reset();
    EXPECT_EQ(testing_fd::drain(p.read_end.get()), expected);
    for (i64 i = 0; i < table.len; ++i) table.data[i].release();
    table.release();
}

TEST(Writer, APipeWithoutAReaderFailsTheCall) {
    // A write to a pipe whose reader is gone fails (EPIPE, or on Windows
    // ERROR_NO_DATA); the error sticks for the rest of the call, and the
    // next call starts afresh.
#ifndef _WIN32
    signal(SIGPIPE, SIG_IGN);
#endif
    testing_fd::Pipe p = make_pipe();
    p.read_end.reset();
    BufferedWriter w(p.write_end.get());
    EXPECT_EQ(writer_write(w, literal("abc")).error, Error::None);
    EXPECT_EQ(writer_flush(w), Error::Unknown);
    EXPECT_EQ(writer_write(w, literal("more")).count, 0);
    EXPECT_EQ(w.buffered(), 3);
    const Text lost = literal("lost");
    EXPECT_EQ(fprintln(p.write_end.get(), ArgArray<Text>(lost).view(), literal(" "), true), 5);
}

#ifndef _WIN32
// /dev/full, a closed descriptor and a small non-blocking pipe: Linux's.
TEST(Writer, FailuresAreStickyWithinACallOnly) {
    testing_fd::Fd full(::open("/dev/full", O_WRONLY));
    BufferedWriter w(full.get());
    EXPECT_EQ(writer_write(w, literal("abc")).error, Error::None);
    EXPECT_EQ(writer_flush(w), Error::Unknown);
    EXPECT_EQ(w.error(), Error::Unknown);
    EXPECT_EQ(w.buffered(), 3);  // what did not go out stays, unsent
    WriteResult after = writer_write(w, literal("more"));
    EXPECT_EQ(after.count, 0);
    EXPECT_EQ(after.error, Error::Unknown);
    EXPECT_EQ(writer_write(w, Text()).error, Error::Unknown);

    // A closed descriptor fails the same way, and each call starts afresh.
    const Text lost = literal("lost");
    EXPECT_EQ(fprintln(987, ArgArray<Text>(lost).view(), literal(" "), true), 5);
    testing_fd::Pipe p = make_pipe(true);
    EXPECT_EQ(fprintln(p.write_end.get(), ArgArray<Text>(lost).view(), literal(" "), true), 5);
    p.write_end.reset();
    EXPECT_EQ(packet_sizes(p.read_end.get()), std::vector<size_t>{5});
}

#endif

TEST(Writer, NothingToWriteMakesNoSystemCall) {
    // On an invalid descriptor any write(2) would fail and leave an error.
    BufferedWriter w(-1);
    EXPECT_EQ(writer_flush(w), Error::None);
    EXPECT_EQ(writer_write(w, Text()).error, Error::None);
    EXPECT_EQ(writer_flush(w), Error::None);
    EXPECT_EQ(fprint(-1, ArgArray<Text>(Text()).view(), literal(" "), true), 0);
}

// Under qemu-user a test cannot start the thread that waits; the
// end-to-end tests fill the pipe from outside instead.
#if !defined(_WIN32) && !SCOREKEEPER_EMULATED
namespace {

// A pipe of one page whose write end is non-blocking, as another holder
// of it may have made it, and full: every write to it would block.
testing_fd::Pipe full_non_blocking_pipe(std::string& filler) {
    signal(SIGPIPE, SIG_IGN);
    testing_fd::Pipe p = make_pipe();
    int capacity = fcntl(p.write_end.get(), F_SETPIPE_SZ, 4096);
    EXPECT_GE(capacity, 4096);
    fcntl(p.write_end.get(), F_SETFL, O_NONBLOCK);
    filler.clear();
    for (std::string page(4096, '.'); ::write(p.write_end.get(), page.data(), page.size()) > 0;)
        filler += page;
    for (char one = '.'; ::write(p.write_end.get(), &one, 1) > 0;) filler += one;
    return p;
}

// Reads `count` bytes, waiting for them.
std::string read_exactly(int fd, size_t count) {
    std::string got(count, '\0');
    for (size_t at = 0; at < count;) {
        ssize_t n = ::read(fd, &got[at], count - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    return got;
}

}  // namespace

// What the writer's scripted error table takes the system to answer, asked
// of a real full pipe: a write would block, the flag shows, a wait for room
// ends once a reader takes bytes, and fails once the reader is gone.
TEST(Writer, WhatAFullNonBlockingPipeAnswers) {
    std::string filler;
    testing_fd::Pipe p = full_non_blocking_pipe(filler);
    int fd = p.write_end.get();
    sys::IoResult put = sys::write(fd, literal("abc"));
    EXPECT_EQ(put.count, -1);
    EXPECT_TRUE(put.would_block);
    EXPECT_TRUE(sys::writes_without_waiting(fd));
    EXPECT_FALSE(sys::writes_without_waiting(p.read_end.get()));
    EXPECT_FALSE(sys::writes_without_waiting(987));

    testing_fd::Reader waiter([fd] { EXPECT_TRUE(sys::wait_for_output(fd)); });
    waiter.wait_until_it_waits_for_input();  // in poll: for room, here
    EXPECT_EQ(read_exactly(p.read_end.get(), filler.size()), filler);
    waiter.join();

    std::string refill(filler.size(), '.');
    testing_fd::write_all(fd, refill);
    p.read_end.reset();
    EXPECT_FALSE(sys::wait_for_output(fd));  // POLLERR: no reader will come
}

// Output to a full pipe that does not wait for room waits for it: every
// byte arrives, in order, once the reader takes bytes again, whether the
// call's bytes go in one flush, in several, or straight past the buffer
// (where a write longer than the pipe is cut short and goes on).
TEST(Writer, AFullNonBlockingPipeGetsEveryByteOnceItIsRead) {
    struct Case {
        const char* what;
        std::string head;  // printed, then `name` and an empty text
        std::string name;
    };
    const Case cases[] = {
        {"one flush", "Name:", "p1"},
        {"a bufferful, then the rest", "Name:", std::string(1500, 'n')},
        {"straight past the empty buffer, longer than the pipe", "", std::string(9000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string filler;
        testing_fd::Pipe p = full_non_blocking_pipe(filler);
        int fd = p.write_end.get();
        std::string expected = c.head.empty() ? c.name + " " : c.head + " " + c.name + " ";
        i64 count = 0;
        testing_fd::Reader writer([&] {
            const Text head = text(c.head);
            const Text name = text(c.name);
            const Text empty;
            count = c.head.empty() ? fprint(fd, ArgArray<Text, Text>(name, empty).view(), literal(" "), true)
                                   : fprint(fd, ArgArray<Text, Text, Text>(head, name, empty).view(),
                                            literal(" "), true);
        });
        writer.wait_until_it_waits_for_input();  // in poll, for room
        EXPECT_EQ(read_exactly(p.read_end.get(), filler.size()), filler);
        EXPECT_EQ(read_exactly(p.read_end.get(), expected.size()), expected);
        writer.join();
        EXPECT_EQ(count, static_cast<i64>(expected.size()));
    }
}

// A reader that goes away while the writer waits for room ends the wait:
// the call fails, as a write to a pipe without a reader does.
TEST(Writer, AFullPipeWhoseReaderGoesEndsTheWait) {
    std::string filler;
    testing_fd::Pipe p = full_non_blocking_pipe(filler);
    int fd = p.write_end.get();
    Error error = Error::None;
    testing_fd::Reader writer([&] {
        BufferedWriter w(fd);
        writer_write(w, literal("abc"));
        error = writer_flush(w);
    });
    writer.wait_until_it_waits_for_input();
    p.read_end.reset();
    writer.join();
    EXPECT_EQ(error, Error::Unknown);
}
#endif

TEST(Writer, BufferedBytesBeforeALargeWriteKeepTheirOrder) {
    testing_fd::Pipe p = make_pipe(true);
    BufferedWriter w(p.write_end.get());
    std::string big(3000, 'z');
    EXPECT_EQ(writer_write(w, literal("head")).count, 4);
    EXPECT_EQ(writer_write(w, text(big)).count, 3000);
    EXPECT_EQ(writer_flush(w), Error::None);
    p.write_end.reset();
    // 4 + 1020 fill the buffer; the rest (1980) goes straight past it.
    EXPECT_EQ(packet_sizes(p.read_end.get()), (std::vector<size_t>{1024, 1980}));
}
