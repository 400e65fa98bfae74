// parse_int against a plain, separate model of the score syntax: any
// difference in value, success flag or consumed count traps.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "console/number.h"

namespace {

struct Expected {
    int64_t value;
    bool ok;
    int64_t consumed;
};

// The syntax, spelled out on a std::string with no cleverness.
Expected model(const std::string& text, int base) {
    if (text.empty()) return {0, false, 0};
    std::string rest = text;
    bool negative = false;
    int64_t skipped = 0;
    if (text.size() >= 2 && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        rest = text.substr(1);
        skipped = 1;
    }
    if (base == 0) {
        base = 10;
        const std::string letters = "bodzx";
        const int bases[] = {2, 8, 10, 12, 16};
        if (rest.size() >= 3 && rest[0] == '0' && letters.find(rest[1]) != std::string::npos) {
            base = bases[letters.find(rest[1])];
            rest = rest.substr(2);
            skipped += 2;
        }
    }
    const std::string lower = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::string upper = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint64_t value = 0;
    size_t i = 0;
    for (; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '_') continue;
        size_t d = lower.find(c);
        if (d == std::string::npos || c == '\0') d = upper.find(c);
        if (d == std::string::npos || c == '\0' || d >= static_cast<size_t>(base)) break;
        value = value * static_cast<uint64_t>(base) + d;
    }
    if (negative) value = 0 - value;
    return {static_cast<int64_t>(value), i == rest.size(), skipped + static_cast<int64_t>(i)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the base: mostly 0 (the game's), else fixed.
    int base = data[0] < 128 ? 0 : 2 + data[0] % 15;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    int64_t consumed = -1;
    console::ParseResult got =
        console::parse_int(console::Text(text.data(), static_cast<int64_t>(text.size())), base, &consumed);
    Expected want = model(text, base);
    if (got.value != want.value || got.ok != want.ok || consumed != want.consumed) abort();
    return 0;
}
