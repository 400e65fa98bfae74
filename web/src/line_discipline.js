// The terminal's line discipline: what a Linux terminal in line mode does
// with what is typed, before a program reads it. A browser has no kernel to
// do this, so the page does it itself.
//
// - What is typed is echoed and edited on the current line; backspace takes
//   back one whole character (all the bytes of a multibyte one).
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
//   many typed lines.

const ENTER = new Set(['\r', '\n']);
const END_OF_FILE = '\x04';
const ERASE = new Set(['\x7f', '\b']);
const TAB = '\t';
// Ctrl-C, Ctrl-Z and Ctrl-\ send signals on a terminal; the page has no
// process to signal, so they do nothing rather than land in the line.
const SIGNALS = new Set(['\x03', '\x1a', '\x1c']);

// How the echo of a character is taken back off the screen: the terminal
// knows how wide a character it drew is, a control character is echoed as
// two cells (^X), a combining mark or a joiner takes none of its own.
export const Echoed = Object.freeze({
    Drawn: 'drawn',
    Control: 'control',
    Tab: 'tab',
    Joined: 'joined',
});

function echoedAs(character) {
    if (character === TAB) return Echoed.Tab;
    if (isControl(character)) return Echoed.Control;
    if (/^[\p{M}\u200c\u200d\ufe00-\ufe0f]$/u.test(character)) return Echoed.Joined;
    return Echoed.Drawn;
}

function isControl(character) {
    const code = character.codePointAt(0);
    return code < 0x20 || code === 0x7f;
}

// Control characters are echoed as a caret and a letter, as with ECHOCTL.
function echoOf(character) {
    if (character === TAB || !isControl(character)) return character;
    return '^' + String.fromCharCode(character.charCodeAt(0) ^ 0x40);
}

const encoder = new TextEncoder();

export class LineDiscipline {
    // `echo` gets what the terminal should show: a string to write, or
    // {erase: kind} to take back the echo of one character of that kind.
    constructor(echo) {
        this.echo = echo;
        this.editing = [];      // the current line, one entry per character
        this.lines = [];        // ended lines no read has taken yet: {bytes, taken}
        this.reader = null;     // the read that waits for a line: {size, resolve}
        this.linesTaken = 0;    // lines (and ends of input) reads have taken in whole
        this.watchers = [];     // those waiting for a line to be there
        this.changed = () => {};
    }

    // What the keyboard sends. A key that sends an escape sequence (an arrow,
    // a function key) edits nothing: there is no cursor to move in the line.
    input(data) {
        if (data.startsWith('\x1b')) return;
        let shown = '';
        for (const character of data) {
            if (ENTER.has(character)) {
                this.editing.push('\n');
                shown += '\r\n';
                this.endLine(false);
            } else if (character === END_OF_FILE) {
                this.endLine(true);
            } else if (SIGNALS.has(character)) {
                continue;
            } else if (ERASE.has(character)) {
                if (this.editing.length === 0) continue;
                if (shown) this.echo(shown);
                shown = '';
                this.echo({erase: echoedAs(this.editing.pop())});
            } else {
                this.insert(character);
                shown += echoOf(character);
            }
        }
        if (shown) this.echo(shown);
        this.serve();
    }

    // A character beyond the first 65536 may come in two halves, one input
    // each: the second half joins the first, so that it is one character.
    insert(character) {
        const last = this.editing.length - 1;
        if (/^[\udc00-\udfff]$/.test(character) && /^[\ud800-\udbff]$/.test(this.editing[last] ?? '')) {
            this.editing[last] += character;
        } else {
            this.editing.push(character);
        }
    }

    // `pushed`: ended by Ctrl-D, which stays behind the line's last byte
    // until a read reaches it.
    endLine(pushed) {
        this.lines.push({bytes: encoder.encode(this.editing.join('')), taken: 0, pushed});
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
