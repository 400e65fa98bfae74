// The line discipline on its own: what each read hands over for what was
// typed, and what the terminal is told to show.

import assert from 'node:assert/strict';
import {test} from 'node:test';
import {LineDiscipline} from '../src/line_discipline.js';
import {latin1, utf8} from './key_games.mjs';

const text = bytes => new TextDecoder().decode(bytes);

// Types `keys` in chunks as the keyboard or a paste sends them, then makes
// reads of the given sizes, each of which must find something waiting.
async function reads(chunks, sizes) {
    const discipline = new LineDiscipline(() => {});
    for (const chunk of chunks) {
        if (typeof chunk === 'string') discipline.input(chunk);
        else discipline.input(chunk.pasted, {pasted: true});
    }
    const got = [];
    for (const size of sizes) {
        assert.ok(discipline.readable || size === 0, `read ${got.length} would wait`);
        got.push(latin1(await discipline.read(size)));
    }
    return {got, left: discipline.readable};
}

const cases = [
    {name: 'a line with its line feed', chunks: ['p1 p2\r'], sizes: [2048], got: ['p1 p2\n']},
    {name: 'one line per read, two typed ahead', chunks: ['ab\rcd\r'], sizes: [2048, 2048], got: ['ab\n', 'cd\n']},
    {name: 'a paste of four lines', chunks: ['p1 p2\r5 -3\r0 12\r7 7\r'], sizes: [2048, 2048, 2048, 2048],
     got: ['p1 p2\n', '5 -3\n', '0 12\n', '7 7\n']},
    {name: 'a line feed ends a line as Enter does', chunks: ['ab\ncd\n'], sizes: [9, 9], got: ['ab\n', 'cd\n']},
    {name: 'a short read leaves the rest of the line', chunks: ['abcde\r'], sizes: [2, 2, 9], got: ['ab', 'cd', 'e\n']},
    {name: 'byte by byte', chunks: ['ë\r'], sizes: [1, 1, 1], bytes: ['\xc3', '\xab', '\n']},
    {name: 'backspace takes back a whole multibyte character', chunks: ['Zoëë\x7f 🂡🂡\x7f 日本\x7f\r'], sizes: [2048],
     got: ['Zoë 🂡 日\n']},
    {name: 'a character sent in two halves is one character', chunks: ['a\ud83c', '\udca1', '\x7f\r'], sizes: [9],
     got: ['a\n']},
    {name: 'backspace on an empty line does nothing', chunks: ['\x7f\x7fa\r'], sizes: [9], got: ['a\n']},
    {name: 'Ctrl-H erases as well', chunks: ['ab\bc\r'], sizes: [9], got: ['ac\n']},
    {name: 'Ctrl-D mid-line hands over what was typed', chunks: ['a b\x04', 'c\r'], sizes: [9, 9], got: ['a b', 'c\n']},
    {name: 'Ctrl-D ends the read that reaches it, a read of a byte too', chunks: ['a b\x04', 'c\r'],
     sizes: [1, 1, 1, 1, 9], got: ['a', ' ', 'b', '', 'c\n']},
    {name: 'Ctrl-D right after a read that just fits', chunks: ['ab\x04'], sizes: [2, 9], got: ['ab', '']},
    {name: 'Ctrl-D on an empty line is the end of input', chunks: ['\x04', 'x\r'], sizes: [9, 9], got: ['', 'x\n']},
    {name: 'a line longer than any read', chunks: ['q'.repeat(5000) + '\r'], sizes: [2048, 2048, 2048],
     got: ['q'.repeat(2048), 'q'.repeat(2048), 'q'.repeat(904) + '\n']},
    {name: 'the keys that would send a signal add nothing', chunks: ['a\x03\x1a\x1cb\r'], sizes: [9], got: ['ab\n']},
    {name: 'a key that sends an escape sequence adds nothing', chunks: ['a', '\x1b[D', 'b\r'], sizes: [9], got: ['ab\n']},
    {name: 'a read of nothing takes nothing', chunks: ['a\r'], sizes: [0, 9], got: ['', 'a\n']},
    {name: 'Ctrl-U kills the line, Ctrl-W a word', chunks: ['junk\x15p1 wrong\x17p2\r'], sizes: [9], got: ['p1 p2\n']},
    {name: 'Ctrl-V takes an escape sequence, Enter and Ctrl-D as they are',
     chunks: ['a\x16', '\x1b[D', '\x16\r\x16\x04\r'], sizes: [9], got: ['a\x1b[D\r\x04\n']},
    {name: 'Ctrl-S and Ctrl-Q, which would stop and start output, add nothing', chunks: ['a\x13b\x11\r'], sizes: [9],
     got: ['ab\n']},
    {name: 'a paste keeps every byte, an escape at its start too', chunks: [{pasted: '\x1b[?2004h p1\r'}, {pasted: '5 -3\r'}],
     sizes: [99, 99], got: ['\x1b[?2004h p1\n', '5 -3\n']},
];

for (const {name, chunks, sizes, got, bytes} of cases) {
    test(name, {timeout: 5000}, async () => {
        const result = await reads(chunks, sizes);
        assert.deepEqual(result.got, bytes ?? got.map(utf8));
        assert.equal(result.left, false, 'nothing is left over');
    });
}

test('what waits is counted in the bytes of whole lines, and a poll sees it come', {timeout: 5000}, async () => {
    const discipline = new LineDiscipline(() => {});
    discipline.input('ab');
    assert.equal(discipline.waitingBytes, 0);
    const poll = discipline.whenReadable();
    assert.equal(discipline.waiting, true);
    discipline.input('\rcd\ref');
    await poll;
    assert.equal(discipline.waitingBytes, 6);
    await discipline.read(1);
    assert.equal(discipline.waitingBytes, 5);
    await discipline.whenReadable(0);
    assert.equal(discipline.waiting, false);
});

test('a read waits for the line to end, then takes it', {timeout: 5000}, async () => {
    const discipline = new LineDiscipline(() => {});
    discipline.input('ab');
    const read = discipline.read(2048);
    assert.equal(discipline.waiting, true);
    discipline.input('c\r');
    assert.equal(text(await read), 'abc\n');
    assert.equal(discipline.waiting, false);
    assert.equal(discipline.linesTaken, 1);
});

test('the echo: each character as shown, erases as how much of the line stays, Ctrl-V under the cursor', {timeout: 5000}, () => {
    const shown = [];
    const discipline = new LineDiscipline(echo => shown.push(echo));
    discipline.input('a日\x7f\x01\t');
    discipline.input('\x16');
    discipline.input('\x15');
    discipline.input('e\u0301\x7f x\x17\x12\x15\r');
    assert.deepEqual(shown, [
        {append: ['a', '日']}, {cut: 1}, {append: ['^A', '\t']}, {pending: '^'}, {append: ['^U']},
        {append: ['e', '\u0301']}, {cut: 5}, {append: [' ', 'x']}, {cut: 6}, {reprint: '^R'}, {cut: 0}, {end: '\r\n'},
    ]);
});
