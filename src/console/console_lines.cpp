// The console's line rules. A console (on Windows) ends each typed line
// with \r\n and hands over a whole line at Enter; a line feed typed inside
// the line (^J) or pasted does not end it, and the console cannot take
// back what it handed over. So its reads go to the held bytes, and each
// answer takes its line from there: what follows that line answers the
// next prompts, and is lost when the program ends.
#include "console/reader.h"
#include "console/reading.h"

namespace console::reading {

using sys::IoResult;

namespace {

// Control-Z at the start of a line, then Enter: the end of input, as
// Windows' own console programs take it.
constexpr char end_of_input_key = '\x1a';

// Whether the next byte of the console is a line feed; it is taken if so,
// and held for the next answer if not.
bool line_feed_follows(Input& input) {
    if (input.held.left() == 0) {
        IoResult got = read_waiting(input.fd, input.held.room_for_read(1));
        if (got.count <= 0) return false;
        input.held.filled(got.count);
    }
    return input.held.take_if('\n');
}

// The console's \r\n at the answer's end is one line end, so that no \r
// stays in the last item; any other \r stays. A \r that fills the buffer
// may be the first half of one: the next byte tells.
i64 one_line_end(Input& input, MutBytes buf, i64 length) {
    if (length >= 2 && buf.data[length - 2] == '\r' && buf.data[length - 1] == '\n') {
        buf.data[length - 2] = '\n';
        return length - 1;
    }
    if (length == buf.len && buf.data[length - 1] == '\r' && line_feed_follows(input))
        buf.data[length - 1] = '\n';
    return length;
}

}  // namespace

// In line-input mode: first what the console handed over before, then
// reads up to the line feed, which may take several when a line is longer
// than a read. Out of line-input mode, which any program on the console can
// set, it hands over whatever was typed: a byte at a time, as it comes.
// (From files and pipes the bytes pass as they are.)
i64 read_console(Input& input, MutBytes buf) {
    bool line_start = !input.mid_line;
    i64 length = input.held.take_line(buf);
    while (length < buf.len && (length == 0 || buf.data[length - 1] != '\n')) {
        MutBytes rest{buf.data + length, buf.len - length};
        if (!hands_over_lines(sys::terminal_mode(input.fd))) {
            length += read_bytewise(input.fd, rest).length;
            input.mid_line = length > 0 && buf.data[length - 1] != '\n';
            return length;
        }
        IoResult got = read_waiting(input.fd, input.held.room_for_read(rest.len));
        if (got.count <= 0) break;
        input.held.filled(got.count);
        length += input.held.take_line(rest);
    }
    if (length == 0) return 0;
    length = one_line_end(input, buf, length);
    input.mid_line = buf.data[length - 1] != '\n';
    if (line_start && buf.data[0] == end_of_input_key) return 0;
    return length;
}

}  // namespace console::reading
