// Byte views shared by the whole console layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace console {

using i64 = int64_t;

// A read-only view of bytes: not terminated, no encoding assumed.
struct Text {
    const char* data = nullptr;
    i64 len = 0;

    constexpr Text() = default;
    constexpr Text(const char* bytes, i64 length) : data(bytes), len(length) {}
};

// A view of elements, their start and their count: a line buffer, the
// entries of a table, the arguments of an output call.
template <class T>
struct Span {
    T* data = nullptr;
    i64 len = 0;
};

// A writable view of bytes, such as a line buffer.
using MutBytes = Span<char>;

// Text of a string literal, without its terminator.
template <size_t N>
constexpr Text literal(const char (&chars)[N]) {
    return Text(chars, static_cast<i64>(N - 1));
}

}  // namespace console
