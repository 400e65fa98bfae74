// Console output: the game's print and println. Each call renders its
// arguments in their default form (texts as they are, integers in decimal,
// lists in brackets), with the separator between every two of them, and
// hands every byte to the system before it returns.
//
// A call of up to 1024 bytes costs one write(2), at its end; longer output
// goes out complete and in order; nothing touches the heap. Errors are
// never reported: a failed or short write drops the rest of that one call,
// and the next call starts afresh.
#pragma once

#include <stddef.h>

#include <type_traits>

#include "console/list.h"
#include "console/text.h"
#include "console/writer.h"

namespace console {

// Standard output, a single space between arguments, flushed. An argument
// is a Text, a string literal, an i64, or a List of these or of lists.
// They give back the number of bytes the writer accepted: all that the
// call rendered, or those taken before an error.
template <class... T>
i64 print(const T&... values);
template <class... T>
i64 println(const T&... values);  // and a line feed after the last

// ---------------------------------------------------------------------------
// The layers beneath print and println, which only they and the tests use.

namespace detail {

// The formatting state of one wprint/wprintln call: the writer it renders
// into, and the writer's count when the call began. No call sets a width,
// precision or fill, so every value takes its default form and the state
// holds no options.
struct FormatState {
    explicit FormatState(BufferedWriter& w) : writer(w), start(w.accepted()) {}

    BufferedWriter& writer;
    i64 start;

    // Bytes the writer has accepted during this call.
    [[nodiscard]] i64 count() const { return writer.accepted() - start; }
};

// One argument: what kind of value it is and where the value is. A list
// brings the function that renders it, made for its element type, so the
// list is walked through its own fields. An Arg only refers to its value,
// which must outlive it, so it cannot be made from a temporary.
class Arg {
public:
    enum class Kind : unsigned char { Text, Int, List };
    using RenderList = void (*)(FormatState& state, const void* list);

    // Implicit on purpose: each value given to an output call becomes an Arg.
    Arg(const Text& text) : kind_(Kind::Text), value_(&text) {}
    Arg(const i64& number) : kind_(Kind::Int), value_(&number) {}
    template <class T>
    Arg(const List<T>& list);
    // Nothing else renders, not even what converts to one of these.
    template <class T>
    Arg(const T&) = delete;
    template <class T>
    Arg(const T&&) = delete;

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const void* value() const { return value_; }
    [[nodiscard]] RenderList render_list() const { return render_list_; }

private:
    Kind kind_;
    const void* value_;
    RenderList render_list_ = nullptr;
};

using Args = Span<const Arg>;

// The same as print and println on any descriptor, through a writer of the
// call's own: every byte is handed to the system, or dropped after an
// error, before they return, whatever `flush` says.
inline i64 fprint(int fd, Args args, Text separator, bool flush);
inline i64 fprintln(int fd, Args args, Text separator, bool flush);

// Render and join into the caller's writer, and flush it when asked. They
// give back the number of bytes the writer accepted during the call.
inline i64 wprint(BufferedWriter& writer, Args args, Text separator, bool flush);
inline i64 wprintln(BufferedWriter& writer, Args args, Text separator, bool flush);

// A text: its bytes, unchanged. An empty one writes nothing and is not
// handed to the writer, so that the round header's empty text leaves no
// code at its call site, and an empty name costs one test.
inline void fmt_string(FormatState& state, Text text) {
    if (text.len == 0) return;
    writer_write(state.writer, text);
}

// The longest rendering of an integer: "-9223372036854775808".
inline constexpr i64 max_int_length = 20;

// Puts `value` in decimal at `out`, "-" in front when it is negative, and
// gives back the end. `out` has room for max_int_length bytes.
char* put_decimal(char* out, i64 value);

// An integer in decimal.
inline void fmt_int(FormatState& state, i64 value) {
    char digits[max_int_length];
    fmt_string(state, Text(digits, put_decimal(digits, value) - digits));
}

// A list of integers goes straight into the buffer when its longest
// rendering fits the room left: one test for the whole list, and no copy.
// False, with nothing written, when it might not fit; the list then takes
// the way of any other, piece by piece, and fills the buffer to the byte.
inline bool put_ints_in_place(BufferedWriter& writer, const List<i64>& list) {
    MutBytes room = writer_room(writer);
    const i64* values = list.data;
    i64 len = list.len;
    if (len > output_buffer_size || 2 + len * (max_int_length + 2) > room.len) return false;
    char* out = room.data;
    *out++ = '[';
    for (i64 i = 0; i < len; ++i) {
        if (i > 0) {
            *out++ = ',';
            *out++ = ' ';
        }
        out = put_decimal(out, values[i]);
    }
    *out++ = ']';
    writer_commit(writer, out - room.data);
    return true;
}

template <class T>
void fmt_write_array(FormatState& state, const List<T>& elements);

// An element of a list, by its own type, so that no dispatch is left.
inline void fmt_element(FormatState& state, const Text& text) {
    fmt_string(state, text);
}
inline void fmt_element(FormatState& state, const i64& number) {
    fmt_int(state, number);
}
template <class T>
void fmt_element(FormatState& state, const List<T>& list) {
    if constexpr (std::is_same_v<T, i64>) {
        if (put_ints_in_place(state.writer, list)) return;
    }
    fmt_write_array(state, list);
}

// A list, piece by piece: "[", its elements joined by ", ", "]". Out of
// line, so that a list's element loop stays small where it is inlined.
template <class T>
[[gnu::noinline]] void fmt_write_array(FormatState& state, const List<T>& elements) {
    fmt_string(state, literal("["));
    for (i64 i = 0; i < elements.len; ++i) {
        if (i > 0) fmt_string(state, literal(", "));
        fmt_element(state, elements.data[i]);
    }
    fmt_string(state, literal("]"));
}

// A list argument: what an Arg of a list points to.
template <class T>
void fmt_list(FormatState& state, const void* list) {
    fmt_element(state, *static_cast<const List<T>*>(list));
}

// Any argument by its kind.
inline void fmt_value(FormatState& state, const Arg& arg) {
    switch (arg.kind()) {
        case Arg::Kind::Text: fmt_string(state, *static_cast<const Text*>(arg.value())); return;
        case Arg::Kind::Int: fmt_int(state, *static_cast<const i64*>(arg.value())); return;
        case Arg::Kind::List: arg.render_list()(state, arg.value()); return;
    }
}

// Renders the arguments into the writer with the separator between every
// two of them, whatever they render as; `line_end` adds a line feed.
[[gnu::always_inline]] inline i64 join(BufferedWriter& writer, Args args, Text separator, bool flush,
                                       bool line_end) {
    FormatState state(writer);
    // Unrolled, so that at a call site every argument's kind is a constant
    // and its dispatch folds away. Not asked of clang, which reports at
    // link time every such loop that it could not unroll: those of the
    // calls whose number of arguments is not known.
#if !defined(__clang__)
#pragma GCC unroll 4
#endif
    for (i64 i = 0; i < args.len; ++i) {
        if (i > 0) fmt_string(state, separator);
        fmt_value(state, args.data[i]);
    }
    if (line_end) fmt_string(state, literal("\n"));
    if (flush) writer_flush(writer);
    return state.count();
}

using Render = i64 (*)(BufferedWriter& writer, Args args, Text separator, bool flush);

// Through a writer of the call's own, flushed once more before the call
// returns: nothing may wait for a later call, whatever the flag said.
template <Render render>
[[gnu::always_inline]] inline i64 buffered(int fd, Args args, Text separator, bool flush) {
    BufferedWriter writer(fd);
    i64 count = render(writer, args, separator, flush);
    writer_flush(writer);
    return count;
}

// A string literal is printed as a text; any other value as it is.
template <size_t N>
Text printable(const char (&chars)[N]) {
    return literal(chars);
}
// The reference lives as long as the print call's own expression.
template <class T>
const T& printable(const T& value) {
    return value;  // NOLINT(bugprone-return-const-ref-from-parameter)
}

inline constexpr int stdout_fd = 1;

using Output = i64 (*)(int fd, Args args, Text separator, bool flush);

template <Output output, class... T>
[[gnu::always_inline]] inline i64 to_stdout(const T&... values) {
    if constexpr (sizeof...(T) == 0) {
        return output(stdout_fd, Args{nullptr, 0}, literal(" "), true);
    } else {
        const Arg args[] = {Arg(values)...};
        return output(stdout_fd, Args{args, sizeof...(T)}, literal(" "), true);
    }
}

// ---------------------------------------------------------------------------
// The output calls, inline down to the buffer: at each call site the kinds
// of the arguments and the lengths of the literals are constants, so a
// call compiles to copies into the buffer and one write(2).

template <class T>
Arg::Arg(const List<T>& list) : kind_(Kind::List), value_(&list), render_list_(&fmt_list<T>) {}

[[gnu::always_inline]] inline i64 wprint(BufferedWriter& writer, Args args, Text separator, bool flush) {
    return join(writer, args, separator, flush, false);
}
[[gnu::always_inline]] inline i64 wprintln(BufferedWriter& writer, Args args, Text separator, bool flush) {
    return join(writer, args, separator, flush, true);
}

[[gnu::always_inline]] inline i64 fprint(int fd, Args args, Text separator, bool flush) {
    return buffered<wprint>(fd, args, separator, flush);
}
[[gnu::always_inline]] inline i64 fprintln(int fd, Args args, Text separator, bool flush) {
    return buffered<wprintln>(fd, args, separator, flush);
}

}  // namespace detail

template <class... T>
i64 print(const T&... values) {
    return detail::to_stdout<detail::fprint>(detail::printable(values)...);
}
template <class... T>
i64 println(const T&... values) {
    return detail::to_stdout<detail::fprintln>(detail::printable(values)...);
}

}  // namespace console
