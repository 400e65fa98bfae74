#include "console/output.h"

namespace console::detail {

namespace {

// The number of decimal digits of `magnitude`, 1 for zero.
int decimal_digits(uint64_t magnitude) {
    int digits = 1;
    for (uint64_t bound = 10; digits < 20 && magnitude >= bound; bound *= 10) ++digits;
    return digits;
}

}  // namespace

char* put_decimal(char* out, i64 value) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (value < 0) *out++ = '-';
    char* end = out + decimal_digits(magnitude);
    // Least significant first, from the end back.
    char* at = end;
    while (magnitude >= 10) {
        *--at = static_cast<char>('0' + (magnitude % 10));
        magnitude /= 10;
    }
    *--at = static_cast<char>('0' + magnitude);
    return end;
}

}  // namespace console::detail
