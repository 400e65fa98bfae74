// A growable list on the C heap, for elements that copy as plain bytes
// (scores, and score lists held by value in the table).
#pragma once

#include <type_traits>

#include "console/heap.h"
#include "console/text.h"

namespace console {

template <class T>
struct List {
    static_assert(std::is_trivially_copyable_v<T>, "elements move as bytes");

    T* data = nullptr;  // no storage until the first append
    i64 len = 0;
    i64 cap = 0;

    // Makes room for `wanted` elements in one allocation of that size.
    // False, with the list unchanged, when memory runs out.
    bool reserve(i64 wanted) {
        if (wanted <= cap) return true;
        if (wanted > max_elements) return false;
        void* grown = heap::reallocate(data, static_cast<size_t>(wanted) * sizeof(T));
        if (grown == nullptr) return false;
        data = static_cast<T*>(grown);
        cap = wanted;
        return true;
    }

    // Adds one element, doubling the storage when it is full, so a list
    // of n elements costs about log2(n) allocations. False, with the list
    // unchanged, when memory runs out. The value is copied before the
    // storage moves, as it may be one of the list's own elements.
    bool append(const T& value) {
        T copy = value;
        if (len == cap && !reserve(cap == 0 ? first_capacity : cap * 2)) return false;
        data[len++] = copy;
        return true;
    }

    // Gives the storage back; releasing a list that never grew does nothing.
    void release() {
        heap::release(data);
        data = nullptr;
        len = cap = 0;
    }

    // Room for the three rounds of a game in the first allocation.
    static constexpr i64 first_capacity = 4;
    static constexpr i64 max_elements = static_cast<i64>(SIZE_MAX / 2 / sizeof(T));
};

}  // namespace console
