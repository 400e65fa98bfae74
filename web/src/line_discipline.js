// The terminal's line discipline: what a Linux terminal in line mode does
// with what is typed, before a program reads it, as `stty sane iutf8` sets
// it up. A browser has no kernel to do this, so the page does it itself.
//
// - What is typed is echoed and edited on the current line. Backspace (DEL)
//   takes back one whole character (all the bytes of a multibyte one, but
//   a combining mark is a character of its own), Ctrl-U the whole line,
//   Ctrl-W a word as Linux counts one, and Ctrl-V makes the next key a
//   character of the line whatever it is. Ctrl-R shows the line again.
// - Enter ends the line; it is queued, its line feed included, with every
//   line typed before it that no read has taken yet.
// - A read takes at most one line: as much of the first queued line as it
//   asks for, leaving the rest of that line for the next read.
// - Ctrl-D hands over the current line without a line feed, and ends the
//   read that reaches it there: a read with nothing before it gets 0 bytes.
//   So on an empty line it is the end of input, and a program that reads
//   a byte at a time sees where a line it ended stops, as a program that
//   reads the whole line sees it in the length of its read.
// - No line is too long and nothing is dropped: a paste of many lines is so
//   many typed lines, and every character of a paste lands in the line or
//   acts as its key does.
//
// Where the page is kinder than Linux: Ctrl-H erases as Backspace does
// (Linux, whose erase key is DEL, would store it); the keys that would
// send a signal (Ctrl-C, Ctrl-Z, Ctrl-\) or stop and restart the output
// (Ctrl-S, Ctrl-Q) do nothing; a key that sends an escape sequence (an
// arrow, Esc, a function key) adds nothing unless Ctrl-V comes before it.
//
// It is the page's own: xterm-pty, the line discipline on npm, hands every
// line typed ahead to one read, gives no end of input for Ctrl-D on an
// empty line, and is built for xterm.js 5 where the page has 6.

const ENTER = new Set(['\r', '\n']);
const END_OF_FILE = '\x04';
const ERASE = new Set(['\x7f', '\b']);
const KILL = '\x15';
const WORD_ERASE = '\x17';
const LITERAL_NEXT = '\x16';
const REPRINT = '\x12';
const TAB = '\t';
const ESCAPE = '\x1b';
// Ctrl-C, Ctrl-Z and Ctrl-\ send signals on a terminal, Ctrl-S and Ctrl-Q
// stop and restart its output; the page has no process to signal and never
// holds output back, so they do nothing rather than land in the line.
const IGNORED = new Set(['\x03', '\x1a', '\x1c', '\x13', '\x11']);

function isControl(character) {
    const code = character.codePointAt(0);
    return code < 0x20 || code === 0x7f;
}

// Control characters are echoed as a caret and a letter, as with ECHOCTL.
export function echoOf(character) {
    if (character === TAB || !isControl(character)) return character;
    return '^' + String.fromCharCode(character.charCodeAt(0) ^ 0x40);
}

// What Ctrl-W takes as part of a word: Linux tests the first byte of each
// character against Latin-1's letters and digits, so an ASCII letter, digit
// or underscore, and every multibyte character but those whose first byte
// is 0xd7 (U+05C0 to U+05FF), which Latin-1 has as a multiplication sign.
function inWord(character) {
    const code = character.codePointAt(0);
    if (code < 0x80) return /^[0-9A-Za-z_]$/.test(character);
    return code < 0x5c0 || code > 0x5ff;
}

const encoder = new TextEncoder();

export class LineDiscipline {
    // `echo` gets what the terminal should show, in order:
    //   {append: [shown, ...]}: characters added to the line, each as shown;
    //   {cut: n}: the line now holds only its first n characters;
    //   {pending: '^'}: shown under the cursor until the next character;
    //   {reprint: '^R'}: shown, then the whole line again on a new row;
    //   {end: shown}: the line has ended, with `shown` after it.
    constructor(echo) {
        this.echo = echo;
        this.editing = [];      // the current line, one entry per character
        this.literal = false;   // Ctrl-V came: the next character is the line's
        this.lines = [];        // ended lines no read has taken yet: {bytes, taken}
        this.reader = null;     // the read that waits for a line: {size, resolve}
        this.linesTaken = 0;    // lines (and ends of input) reads have taken in whole
        this.reads = 0;         // reads served
        this.watchers = [];     // those waiting for a line to be there
        this.changed = () => {};
        this.shown = [];        // appended characters not yet passed to `echo`
    }

    // The line being typed, as it stands.
    get text() {
        return this.editing.join('');
    }

    // What the keyboard sends, one key's worth at a time, or a paste. A key
    // that sends an escape sequence edits nothing: there is no cursor to
    // move in the line. A paste is typed as it stands, escapes included.
    input(data, {pasted = false} = {}) {
        if (!pasted && !this.literal && data.startsWith(ESCAPE)) return;
        for (const character of data) this.key(character);
        this.flush();
        this.serve();
    }

    key(character) {
        if (this.literal) {
            this.literal = false;
            this.insert(character);
        } else if (ENTER.has(character)) {
            this.editing.push('\n');
            this.endLine(false, '\r\n');
        } else if (character === END_OF_FILE) {
            this.endLine(true, '');
        } else if (IGNORED.has(character)) {
            // as if not typed
        } else if (ERASE.has(character)) {
            this.cut(this.editing.length - 1);
        } else if (character === KILL) {
            this.cut(0);
        } else if (character === WORD_ERASE) {
            this.cut(this.wordStart());
        } else if (character === LITERAL_NEXT) {
            this.literal = true;
            this.send({pending: '^'});
        } else if (character === REPRINT) {
            this.send({reprint: '^R'});
        } else {
            this.insert(character);
        }
    }

    // Where Ctrl-W cuts the line: back over what is no word, then over the
    // word before it.
    wordStart() {
        let at = this.editing.length;
        while (at > 0 && !inWord(this.editing[at - 1])) at--;
        while (at > 0 && inWord(this.editing[at - 1])) at--;
        return at;
    }

    cut(length) {
        if (length < 0 || length >= this.editing.length) return;
        this.editing.length = length;
        this.send({cut: length});
    }

    // A character beyond the first 65536 may come in two halves, one input
    // each: the second half joins the first, so that it is one character.
    insert(character) {
        const last = this.editing.length - 1;
        if (/^[\udc00-\udfff]$/.test(character) && /^[\ud800-\udbff]$/.test(this.editing[last] ?? '')) {
            this.editing[last] += character;
            // Its first half may have been shown already: show it whole.
            if (this.shown.length > 0) {
                this.shown[this.shown.length - 1] += character;
            } else {
                this.send({cut: last});
                this.shown.push(this.editing[last]);
            }
            return;
        }
        this.editing.push(character);
        this.shown.push(echoOf(character));
    }

    // What was appended goes out before anything that comes after it.
    send(what) {
        this.flush();
        this.echo(what);
    }

    flush() {
        if (this.shown.length === 0) return;
        const append = this.shown;
        this.shown = [];
        this.echo({append});
    }

    // `pushed`: ended by Ctrl-D, which stays behind the line's last byte
    // until a read reaches it.
    endLine(pushed, shown) {
        this.send({end: shown});
        this.lines.push({bytes: encoder.encode(this.text), taken: 0, pushed});
        this.editing = [];
    }

    // A line is there for a read to take.
    get readable() {
        return this.lines.length > 0;
    }

    // The bytes of whole lines that wait: what a read could take now, and
    // what a Linux terminal counts when asked (FIONREAD).
    get waitingBytes() {
        return this.lines.reduce((total, line) => total + line.bytes.length - line.taken, 0);
    }

    // Resolves once a line is there, without taking it, or after `ms`
    // milliseconds, as a poll with a timeout does.
    whenReadable(ms = Infinity) {
        return new Promise(resolve => {
            const watcher = () => {
                clearTimeout(timer);
                resolve();
            };
            const timer = ms === Infinity ? undefined : setTimeout(() => {
                this.watchers = this.watchers.filter(other => other !== watcher);
                resolve();
                this.changed();
            }, ms);
            this.watchers.push(watcher);
            this.serve();
        });
    }

    // One read of at most `size` bytes: waits until a line is there, then
    // takes what it can of that one line.
    read(size) {
        return new Promise(resolve => {
            if (this.reader) throw new Error('one read at a time');
            this.reader = {size, resolve};
            this.serve();
        });
    }

    serve() {
        if (this.reader && (this.readable || this.reader.size === 0)) {
            const {size, resolve} = this.reader;
            this.reader = null;
            this.reads++;
            resolve(this.take(size));
        }
        if (this.readable) this.watchers.splice(0).forEach(resolve => resolve());
        this.changed();
    }

    // A read that takes the last byte of a pushed line with room to spare
    // reaches the Ctrl-D too; one that just fits leaves it for the next.
    take(size) {
        if (size === 0) return new Uint8Array(0);
        const line = this.lines[0];
        const part = line.bytes.subarray(line.taken, line.taken + size);
        line.taken += part.length;
        const reachedEnd = !line.pushed || part.length < size;
        if (line.taken === line.bytes.length && reachedEnd) {
            this.lines.shift();
            this.linesTaken++;
        }
        return part;
    }

    // The program waits, in a read or a poll, for a line not typed yet.
    get waiting() {
        return this.reader !== null || this.watchers.length > 0;
    }
}
