// Runs the WASI module with its standard input, output and error on the
// page's terminal, as a shell would start it on a terminal of its own.
//
// The program reads with a blocking call, and the page's main thread must
// not block: the module's read has to wait for the line discipline's line
// while the page goes on taking keys. Where the engine has JavaScript
// promise integration (JSPI: Chromium, Firefox), the read suspends the
// module's stack. Where it has not (WebKit, and so Safari), the module was
// rewritten when the page was built (binaryen's Asyncify) so that the read
// can unwind its stack into memory, return to the page, and rewind it once
// the line is there. A worker with Atomics.wait could block instead, but
// only on a cross-origin isolated page, which a file opened from disk is
// not.

import {Fd, WASI, WASIProcExit, wasi} from '@bjorn3/browser_wasi_shim';

function hasPromiseIntegration() {
    return typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
}

// Whether the page can run the module at all.
export function hasWebAssembly() {
    return typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function';
}

// A terminal is a character device that cannot seek: that is what the
// program's system-call layer asks to learn that its input is typed.
function terminalStat(rights) {
    const stat = new wasi.Fdstat(wasi.FILETYPE_CHARACTER_DEVICE, 0);
    stat.fs_rights_base = BigInt(rights | wasi.RIGHTS_POLL_FD_READWRITE | wasi.RIGHTS_FD_FILESTAT_GET);
    return stat;
}

class TerminalFd extends Fd {
    constructor(rights) {
        super();
        this.rights = rights;
    }

    fd_fdstat_get() {
        return {ret: wasi.ERRNO_SUCCESS, fdstat: terminalStat(this.rights)};
    }

    fd_filestat_get() {
        return {ret: wasi.ERRNO_SUCCESS, filestat: new wasi.Filestat(0n, wasi.FILETYPE_CHARACTER_DEVICE, 0n)};
    }

    fd_seek() {
        return {ret: wasi.ERRNO_SPIPE, offset: 0n};
    }
}

// Reading is done by the line discipline, in readInput below.
class TerminalInput extends TerminalFd {
    constructor() {
        super(wasi.RIGHTS_FD_READ);
    }
}

class TerminalOutput extends TerminalFd {
    constructor(written) {
        super(wasi.RIGHTS_FD_WRITE);
        this.written = written;
    }

    fd_write(data) {
        this.written(data);
        return {ret: wasi.ERRNO_SUCCESS, nwritten: data.length};
    }
}

// One read of standard input: as many bytes as the program's buffers hold,
// of one line at most, spread over its buffers in order.
async function readInput(memory, discipline, iovecsAt, iovecCount, countAt) {
    const iovecs = wasi.Iovec.read_bytes_array(new DataView(memory.buffer), iovecsAt, iovecCount);
    const size = iovecs.reduce((total, iovec) => total + iovec.buf_len, 0);
    const bytes = await discipline.read(size);
    const into = new Uint8Array(memory.buffer);
    let done = 0;
    for (const iovec of iovecs) {
        if (done === bytes.length) break;
        const part = bytes.subarray(done, done + iovec.buf_len);
        into.set(part, iovec.buf);
        done += part.length;
    }
    new DataView(memory.buffer).setUint32(countAt, bytes.length, true);
    return wasi.ERRNO_SUCCESS;
}

const SUBSCRIPTION_SIZE = 48;
const EVENT_SIZE = 32;

// What one subscription of poll_oneoff asks, and whether it has happened:
// standard input is ready when a line is there, and tells how many bytes
// of whole lines wait, as a terminal counts them; output is always ready;
// a clock is ready when its time is up.
function pollEvent(view, at, discipline, start, now) {
    const userdata = view.getBigUint64(at, true);
    const type = view.getUint8(at + 8);
    const event = {userdata, type, error: wasi.ERRNO_SUCCESS, nbytes: 0n, ready: true, wakeAt: Infinity};
    if (type === wasi.EVENTTYPE_CLOCK) {
        const timeout = Number(view.getBigUint64(at + 24, true)) / 1e6;
        const absolute = (view.getUint16(at + 40, true) & wasi.SUBCLOCKFLAGS_SUBSCRIPTION_CLOCK_ABSTIME) !== 0;
        // The shim's monotonic clock is performance.now(); its real-time
        // clock is Date.now().
        const realTime = view.getUint32(at + 16, true) === wasi.CLOCKID_REALTIME;
        const base = realTime ? performance.now() - Date.now() : 0;
        event.wakeAt = absolute ? base + timeout : start + timeout;
        event.ready = event.wakeAt <= now;
    } else {
        const fd = view.getUint32(at + 16, true);
        if (type === wasi.EVENTTYPE_FD_READ && fd === 0) {
            event.ready = discipline.readable;
            event.nbytes = BigInt(discipline.waitingBytes);
        } else if (fd > 2) {
            event.error = wasi.ERRNO_BADF;
        }
    }
    return event;
}

// Waits, when nothing asked for has happened yet, for a line or for the
// earliest clock; then reports what has happened.
export async function poll(memory, discipline, subscriptionsAt, count, eventsAt, eventCountAt) {
    const start = performance.now();
    let events;
    for (;;) {
        const view = new DataView(memory.buffer);
        const now = performance.now();
        events = Array.from({length: count},
            (_, i) => pollEvent(view, subscriptionsAt + i * SUBSCRIPTION_SIZE, discipline, start, now));
        if (count === 0 || events.some(event => event.ready)) break;
        const wakeAt = Math.min(...events.map(event => event.wakeAt));
        await discipline.whenReadable(wakeAt - now);
    }
    const view = new DataView(memory.buffer);
    const ready = events.filter(event => event.ready);
    ready.forEach((event, i) => {
        const at = eventsAt + i * EVENT_SIZE;
        view.setBigUint64(at, event.userdata, true);
        view.setUint16(at + 8, event.error, true);
        view.setUint8(at + 10, event.type);
        view.setBigUint64(at + 16, event.nbytes, true);
        view.setUint16(at + 24, 0, true);
    });
    view.setUint32(eventCountAt, ready.length, true);
    return count === 0 ? wasi.ERRNO_INVAL : wasi.ERRNO_SUCCESS;
}

// The imports that wait suspend the module through JSPI.
const promiseIntegration = {
    wrap: call => new WebAssembly.Suspending(call),
    run: instance => WebAssembly.promising(instance.exports._start)(),
};

const UNWINDING = 1;
const REWINDING = 2;
const PAGE = 65536;

// The imports that wait unwind and rewind the module through its Asyncify
// exports: a call whose answer is a promise saves the module's stack in a
// page of its own and returns; the page waits for the promise, then calls
// the module's entry again, which rewinds to the same call and gets the
// answer.
function asyncify() {
    let exports = null;
    let saved = -1;
    let pending = null;
    let answer;
    return {
        wrap: call => (...args) => {
            if (exports.asyncify_get_state() === REWINDING) {
                exports.asyncify_stop_rewind();
                return answer;
            }
            const result = call(...args);
            if (!(result instanceof Promise)) return result;
            // The page lies past all the program has: its allocator grows
            // the memory from the size it finds, so the two never meet.
            if (saved < 0) saved = exports.memory.grow(1) * PAGE;
            const view = new DataView(exports.memory.buffer);
            view.setUint32(saved, saved + 8, true);
            view.setUint32(saved + 4, saved + PAGE, true);
            pending = result;
            exports.asyncify_start_unwind(saved);
            return 0;
        },
        run: async instance => {
            exports = instance.exports;
            exports._start();
            while (exports.asyncify_get_state() === UNWINDING) {
                exports.asyncify_stop_unwind();
                answer = await pending;
                pending = null;
                exports.asyncify_start_rewind(saved);
                exports._start();
            }
        },
    };
}

// Runs the program once to its end and gives its exit status. `written`
// gets every byte the program writes to its standard output or error.
// `suspending` chooses JSPI, where the engine has it, or Asyncify.
export async function runProgram(module, discipline, written, suspending = hasPromiseIntegration()) {
    const shim = new WASI(['scorekeeper'], [], [new TerminalInput(), new TerminalOutput(written), new TerminalOutput(written)]);
    const waits = suspending ? promiseIntegration : asyncify();
    const imports = {...shim.wasiImport};
    imports.fd_read = waits.wrap((fd, iovecsAt, iovecCount, countAt) => {
        if (fd !== 0) return shim.wasiImport.fd_read(fd, iovecsAt, iovecCount, countAt);
        return readInput(shim.inst.exports.memory, discipline, iovecsAt, iovecCount, countAt);
    });
    imports.poll_oneoff = waits.wrap((subscriptionsAt, count, eventsAt, eventCountAt) =>
        poll(shim.inst.exports.memory, discipline, subscriptionsAt, count, eventsAt, eventCountAt));
    const instance = await WebAssembly.instantiate(module, {wasi_snapshot_preview1: imports});
    shim.inst = instance;
    try {
        await waits.run(instance);
        return 0;
    } catch (error) {
        if (error instanceof WASIProcExit) return error.code;
        throw error;
    }
}
