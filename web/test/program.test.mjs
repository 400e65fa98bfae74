// How the page runs the module: its poll_oneoff, which the program may
// call to wait for input (what it reports of standard input, output and
// clocks, in the layout the module reads), and the built page's module
// waiting for each line through Asyncify, as it does where the engine has
// no JSPI (node has none).

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {wasi} from '@bjorn3/browser_wasi_shim';
import {LineDiscipline} from '../src/line_discipline.js';
import {poll, runProgram} from '../src/program.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const pagePath = process.env.SCOREKEEPER_PAGE ?? join(root, 'build/web/scorekeeper.html');

const SUBSCRIPTIONS = 0;
const EVENTS = 1024;
const EVENT_COUNT = 2048;

function memoryWith(subscriptions) {
    const memory = new WebAssembly.Memory({initial: 1});
    const view = new DataView(memory.buffer);
    subscriptions.forEach(({type, fd = 0, timeout = 0n}, i) => {
        const at = SUBSCRIPTIONS + i * 48;
        view.setBigUint64(at, BigInt(i + 1), true);
        view.setUint8(at + 8, type);
        if (type === wasi.EVENTTYPE_CLOCK) view.setBigUint64(at + 24, timeout, true);
        else view.setUint32(at + 16, fd, true);
    });
    return memory;
}

function events(memory) {
    const view = new DataView(memory.buffer);
    return Array.from({length: view.getUint32(EVENT_COUNT, true)}, (_, i) => {
        const at = EVENTS + i * 32;
        return {userdata: view.getBigUint64(at, true), error: view.getUint16(at + 8, true),
            type: view.getUint8(at + 10), nbytes: view.getBigUint64(at + 16, true)};
    });
}

async function polled(discipline, subscriptions) {
    const memory = memoryWith(subscriptions);
    const status = await poll(memory, discipline, SUBSCRIPTIONS, subscriptions.length, EVENTS, EVENT_COUNT);
    assert.equal(status, wasi.ERRNO_SUCCESS);
    return events(memory);
}

test('a poll of standard input waits for a whole line and counts the bytes of whole lines', {timeout: 5000}, async () => {
    const discipline = new LineDiscipline(() => {});
    discipline.input('ab');
    const done = polled(discipline, [{type: wasi.EVENTTYPE_FD_READ}]);
    assert.equal(discipline.waiting, true);
    discipline.input('c\rde\r');
    assert.deepEqual(await done, [{userdata: 1n, error: 0, type: wasi.EVENTTYPE_FD_READ, nbytes: 7n}]);
    assert.equal(discipline.waitingBytes, 7, 'the poll took nothing');
});

test('an end of input makes standard input ready with nothing to read', {timeout: 5000}, async () => {
    const discipline = new LineDiscipline(() => {});
    discipline.input('\x04');
    assert.deepEqual(await polled(discipline, [{type: wasi.EVENTTYPE_FD_READ}]),
        [{userdata: 1n, error: 0, type: wasi.EVENTTYPE_FD_READ, nbytes: 0n}]);
});

test('output is ready at once; a clock is ready when its time is up, with nothing typed', {timeout: 5000}, async () => {
    const discipline = new LineDiscipline(() => {});
    assert.deepEqual(await polled(discipline, [{type: wasi.EVENTTYPE_FD_READ}, {type: wasi.EVENTTYPE_FD_WRITE, fd: 1}]),
        [{userdata: 2n, error: 0, type: wasi.EVENTTYPE_FD_WRITE, nbytes: 0n}]);
    assert.deepEqual(await polled(discipline, [{type: wasi.EVENTTYPE_FD_READ}, {type: wasi.EVENTTYPE_CLOCK, timeout: 1_000_000n}]),
        [{userdata: 2n, error: 0, type: wasi.EVENTTYPE_CLOCK, nbytes: 0n}]);
    assert.equal(discipline.waiting, false, 'the clock ended the wait');
});

// The module inside the built page.
function pageModule() {
    const page = readFileSync(pagePath, 'utf8');
    return Buffer.from(page.match(/application\/wasm;base64">\n([^<]*)</)[1].replace(/\n/g, ''), 'base64');
}

// Resolves once the program waits in a read for a line not typed yet.
function waits(discipline) {
    return new Promise(resolve => {
        discipline.changed = () => {
            if (discipline.waiting && !discipline.readable) resolve();
        };
        discipline.changed();
    });
}

test('the page\'s module plays the worked game through Asyncify, a line typed each time it waits', {timeout: 30_000}, async () => {
    const lines = readFileSync(join(root, 'tests/worked/game.txt'), 'utf8').split('\n').slice(0, -1);
    const module = await WebAssembly.compile(pageModule());
    const discipline = new LineDiscipline(() => {});
    const written = [];
    const status = runProgram(module, discipline, bytes => written.push(...bytes), false);
    for (const line of lines) {
        await waits(discipline);
        discipline.input(line + '\r');
    }
    assert.equal(await status, 0);
    assert.equal(Buffer.from(written).toString(), readFileSync(join(root, 'tests/worked/output.txt'), 'utf8'));
});
