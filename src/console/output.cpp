#include "console/output.h"

namespace console::detail {

void fmt_int(FormatState& state, i64 value) {
    // 20 digits hold 2^64 - 1; one more for the sign.
    char digits[21];
    char* first = digits + sizeof digits;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--first = static_cast<char>('0' + (magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--first = '-';
    fmt_string(state, Text(first, digits + sizeof digits - first));
}

}  // namespace console::detail
