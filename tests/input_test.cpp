#include "console/input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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
std::vector<std::vector<std::string>> answers(int fd, sys::InputKind kind) {
    std::vector<std::vector<std::string>> all;
    char buf[line_buffer_size];
    for (;;) {
        i64 n = read_answer(fd, kind, {buf, sizeof buf});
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

TEST(ReadAnswer, FromAPipe) {
    for (const InputCase& c : input_cases()) {
        testing_fd::Pipe p = testing_fd::make_pipe();
        testing_fd::write_all(p.write_end.get(), c.input);
        p.write_end.reset();
        EXPECT_EQ(answers(p.read_end.get(), sys::InputKind::Stream), c.expected) << c.what;
    }
}

TEST(ReadAnswer, FromARegularFile) {
    for (const InputCase& c : input_cases()) {
        Fd f = testing_fd::temp_file(c.input);
        ASSERT_EQ(sys::input_kind(f.get()), sys::InputKind::File);
        EXPECT_EQ(answers(f.get(), sys::InputKind::File), c.expected) << c.what;
    }
}

TEST(ReadAnswer, LeavesTheRestOfAFileForTheNextReader) {
    Fd f = testing_fd::temp_file("p1 p2\nrest of the file\n");
    char buf[line_buffer_size];
    EXPECT_EQ(read_answer(f.get(), sys::InputKind::File, {buf, sizeof buf}), 6);
    EXPECT_EQ(::lseek(f.get(), 0, SEEK_CUR), 6);
    EXPECT_EQ(testing_fd::drain(f.get()), "rest of the file\n");
}

TEST(ReadAnswer, LeavesTheRestOfAPipeUnread) {
    testing_fd::Pipe p = testing_fd::make_pipe();
    testing_fd::write_all(p.write_end.get(), "first\nsecond\n");
    p.write_end.reset();
    char buf[line_buffer_size];
    EXPECT_EQ(read_answer(p.read_end.get(), sys::InputKind::Stream, {buf, sizeof buf}), 6);
    EXPECT_EQ(testing_fd::drain(p.read_end.get()), "second\n");
}

TEST(ReadAnswer, NothingComesFromFailedReads) {
    char buf[line_buffer_size];
    // A closed descriptor.
    EXPECT_EQ(read_answer(987, sys::input_kind(987), {buf, sizeof buf}), 0);
    // A directory.
    Fd dir(::open("/", O_RDONLY | O_DIRECTORY));
    for (auto kind : {sys::InputKind::File, sys::InputKind::Device, sys::InputKind::Stream})
        EXPECT_EQ(read_answer(dir.get(), kind, {buf, sizeof buf}), 0);
    // An empty non-blocking pipe must not wait.
    testing_fd::Pipe p = testing_fd::make_pipe();
    ::fcntl(p.read_end.get(), F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read_answer(p.read_end.get(), sys::InputKind::Stream, {buf, sizeof buf}), 0);
    // A non-blocking pipe that runs dry mid-line gives what it had.
    testing_fd::write_all(p.write_end.get(), "ab");
    EXPECT_EQ(read_answer(p.read_end.get(), sys::InputKind::Stream, {buf, sizeof buf}), 2);
}

TEST(ReadAnswer, KindsOfDescriptor) {
    Fd dev_null(::open("/dev/null", O_RDONLY));
    EXPECT_EQ(sys::input_kind(dev_null.get()), sys::InputKind::Device);
    testing_fd::Pipe p = testing_fd::make_pipe();
    EXPECT_EQ(sys::input_kind(p.read_end.get()), sys::InputKind::Stream);
    EXPECT_EQ(sys::input_kind(987), sys::InputKind::Stream);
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
