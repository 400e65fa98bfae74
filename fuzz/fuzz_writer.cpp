// The buffered writer over a fake write(2) whose every result the input
// chooses. A plain model of the output rules says which bytes arrive and
// in which cuts; the writer must match it exactly.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/output.h"
#include "scripts.h"

using namespace console;
using namespace console::detail;  // the layers beneath print
using fake::world;

namespace {

struct Model {
    fake::Script<fake::WriteStep> script;
    std::string arrived;
    std::vector<int64_t> sizes;

    // One hand-over: bytes written, or -1 for what ends the call.
    int64_t hand_over(const std::string& bytes) {
        sizes.push_back(static_cast<int64_t>(bytes.size()));
        int64_t n = fake::bytes_written(script.next(), static_cast<int64_t>(bytes.size()));
        if (n <= 0) return -1;  // a failure, or a write of nothing
        arrived += bytes.substr(0, static_cast<size_t>(n));
        return n;
    }

    void call(const std::vector<std::string>& pieces) {
        std::string waiting;
        bool failed = false;
        auto flush = [&] {
            if (failed || waiting.empty()) return;
            int64_t n = hand_over(waiting);
            if (n == static_cast<int64_t>(waiting.size()))
                waiting.clear();
            else
                failed = true;  // a short flush ends the call too
        };
        for (std::string piece : pieces) {
            while (!failed && piece.size() > output_buffer_size - waiting.size()) {
                if (waiting.empty()) {
                    int64_t n = hand_over(piece);
                    if (n < 0)
                        failed = true;
                    else
                        piece.erase(0, static_cast<size_t>(n));
                } else {
                    size_t room = output_buffer_size - waiting.size();
                    waiting += piece.substr(0, room);
                    piece.erase(0, room);
                    flush();
                }
            }
            if (!failed) waiting += piece;
        }
        flush();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    fake::reset();
    world.writes.steps = fuzz::write_script(in, 64);
    Model model;
    model.script = world.writes;

    for (int calls = 0; calls < 16 && in.remaining_bytes() > 0; ++calls) {
        bool line = in.ConsumeBool();
        bool flush = in.ConsumeBool();
        std::string separator = in.ConsumeBool() ? " " : in.ConsumeRandomLengthString(3);
        int count = in.ConsumeIntegralInRange(0, 6);
        // The values live in place while the arguments refer to them.
        std::vector<std::string> texts;
        std::vector<Text> views;
        std::vector<i64> numbers;
        texts.reserve(static_cast<size_t>(count));
        views.reserve(static_cast<size_t>(count));
        numbers.reserve(static_cast<size_t>(count));
        std::vector<Arg> args;
        std::vector<std::string> pieces;
        for (int i = 0; i < count; ++i) {
            if (i > 0) pieces.push_back(separator);
            if (in.ConsumeBool()) {
                numbers.push_back(in.ConsumeIntegral<i64>());
                args.emplace_back(numbers.back());
                pieces.push_back(std::to_string(numbers.back()));
            } else {
                // Mostly short, sometimes far past the buffer.
                size_t length = in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 40 : 3000);
                texts.emplace_back(length, static_cast<char>('a' + i));
                views.emplace_back(texts.back().data(), static_cast<i64>(length));
                args.emplace_back(views.back());
                pieces.push_back(texts.back());
            }
        }
        if (line) pieces.push_back("\n");

        size_t writes_before = world.write_sizes.size();
        Text sep(separator.data(), static_cast<i64>(separator.size()));
        Args list{args.data(), static_cast<i64>(args.size())};
        if (line)
            fprintln(1, list, sep, flush);
        else
            fprint(1, list, sep, flush);
        model.call(pieces);

        // Up to 1024 bytes: exactly one write; nothing: none.
        size_t total = 0;
        for (const std::string& p : pieces) total += p.size();
        size_t writes = world.write_sizes.size() - writes_before;
        if (total == 0 && writes != 0) abort();
        if (total > 0 && total <= output_buffer_size && writes != 1) abort();
    }
    if (world.output != model.arrived || world.write_sizes != model.sizes) abort();
    return 0;
}
