// Microbenchmarks of the hot paths: parsing scores, splitting a full line,
// one short output call, and rendering a big table, over /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "console/input.h"
#include "console/number.h"
#include "console/output.h"

using namespace console;
using namespace console::detail;  // the layers beneath print

namespace {

void parse(benchmark::State& state, const char* text) {
    Text t(text, static_cast<i64>(strlen(text)));
    for (auto _ : state) {
        // Makes the pointer look used and possibly changed on every pass, so the compiler cannot
        // fold the parse of a constant text or move it out of the loop.
        benchmark::DoNotOptimize(t.data);
        benchmark::DoNotOptimize(parse_int(t));
    }
}
BENCHMARK_CAPTURE(parse, short, "42");
// The lowest 64-bit value: its magnitude, 2^63, is one more than the largest positive one.
BENCHMARK_CAPTURE(parse, long, "-9223372036854775808");
BENCHMARK_CAPTURE(parse, prefixed, "0x_7fff_ffff_ffff");
// Larger than 2^64, so the value wraps, to 7766279631452241919 under the score syntax.
BENCHMARK_CAPTURE(parse, wrapping, "99999999999999999999");

void split_full_line(benchmark::State& state) {
    std::string line;
    // The loop stops at 2050 bytes, after 539 and its space; the cut to 2047 leaves a final item
    // of 5, so the split yields 540 items.
    for (int i = 0; line.size() < 2047; ++i) line += std::to_string(i % 1000) + " ";
    line.resize(2047);
    for (auto _ : state) {
        SplitResult r = split(Text(line.data(), 2047), ' ');
        benchmark::DoNotOptimize(r.list.data);
        // Released on every pass, so the time includes giving the list back and memory does not
        // grow with the iteration count.
        r.list.release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2047);
}
BENCHMARK(split_full_line);

// One round header entry: a name and an empty text, a write(2) each.
void output_call(benchmark::State& state) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    const Text name = literal("carol");
    const Text empty;
    const Arg args[] = {Arg(name), Arg(empty)};
    for (auto _ : state) benchmark::DoNotOptimize(fprint(null_fd, Args{args, 2}, literal(" "), true));
    ::close(null_fd);
}
BENCHMARK(output_call);

void render_table(benchmark::State& state) {
    List<List<i64>> table;
    for (i64 i = 0; i < 2048; ++i) {
        List<i64> scores;
        // Mixes signs and digit counts: row 1 holds 37, -963 and -1963.
        for (i64 round = 0; round < 3; ++round) scores.append(i * 37 - round * 1000);
        table.append(scores);
    }
    int null_fd = ::open("/dev/null", O_WRONLY);
    const Arg args[] = {Arg(table)};
    for (auto _ : state) benchmark::DoNotOptimize(fprintln(null_fd, Args{args, 1}, literal(" "), true));
    ::close(null_fd);
    // The rows are reached through the table's own array, so they have to be released before it.
    for (i64 i = 0; i < table.len; ++i) table.data[i].release();
    table.release();
}
BENCHMARK(render_table);

}  // namespace

BENCHMARK_MAIN();
