// The page's line discipline against Linux's: each game's keys are typed
// into the native program on a real pseudo-terminal set up with
// `stty sane iutf8`, and the lines the page's line discipline makes of the
// same keys are handed to the same program through a pipe; the program
// must write the same bytes both times. The keys are what the page's
// terminal sends for them, one entry per key (an arrow is one entry of
// three bytes). Each answer is sent once the program waits in its read.
// The native program is SCOREKEEPER, or the play or test build.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {LineDiscipline, echoOf} from '../src/line_discipline.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const native = process.env.SCOREKEEPER ??
    ['build/play/scorekeeper', 'build/test/scorekeeper'].map(path => join(root, path)).find(existsSync);

const latin1 = bytes => Buffer.from(bytes).toString('latin1');
const utf8 = text => latin1(Buffer.from(text));

// Runs the native program on keys typed at a terminal, or on lines sent
// through a pipe.
function onLinux(what) {
    const got = execFileSync('python3', [join(root, 'web/test/typed_on_linux.py')], {
        input: JSON.stringify(what), env: {...process.env, SCOREKEEPER: native}, timeout: 30_000,
    });
    return JSON.parse(got.toString());
}

// The lines each read takes from the page's line discipline, answer by
// answer, as the program's reads of 2048 bytes take them.
async function linesOf(answers) {
    const discipline = new LineDiscipline(() => {});
    const lines = [];
    for (const keys of answers) {
        for (const key of keys) discipline.input(key);
        while (discipline.readable) lines.push(latin1(await discipline.read(2048)));
    }
    return lines;
}

const U = '\x15';
const W = '\x17';
const V = '\x16';
const R = '\x12';
const DEL = '\x7f';
const keys = text => Array.from(text);
const ENTER = '\r';

const games = [
    {name: 'Ctrl-U kills the line typed so far',
     answers: [[...keys('junk'), U, ...keys('p1 p2'), ENTER], [...keys('9 9'), U, ...keys('5 -3'), ENTER],
         [...keys('0 12'), ENTER], [...keys('7 7'), ENTER]]},
    {name: 'Ctrl-W erases a word, letters of every script but Hebrew\'s block among its characters',
     answers: [[...keys('p1 wrong'), W, ...keys('p2'), ENTER], [...keys('99'), W, ...keys('5 -3'), ENTER],
         [...keys('Zoë 日本 a_b c.d  '), W, W, ENTER], [...keys('x שלום -- '), W, ...keys('7 שלום'), W, ENTER]]},
    {name: 'Ctrl-V takes the next key as it is, Enter, an arrow, Ctrl-U, DEL and Ctrl-V itself',
     answers: [[...keys('a'), V, U, V, ENTER, ...keys('b '), V, '\x1b[D', ...keys(' c'), V, DEL, V, V, ENTER],
         [V, '\x03', V, '\x04', V, W, ...keys('1'), ENTER], [...keys('x'), V, U, DEL, V, '\t', DEL, ...keys('2'), ENTER],
         [V, 'é', ...keys('3'), ENTER]]},
    {name: 'Ctrl-R shows the line again and stores nothing; Ctrl-S and Ctrl-Q store nothing',
     answers: [[...keys('p1'), R, ...keys(' p2'), '\x13', '\x11', ENTER], [...keys('5 '), R, R, ...keys('-3'), ENTER],
         [...keys('0 12'), ENTER], [...keys('7 7'), ENTER]]},
    {name: 'Backspace takes back a code point: a combining mark alone, a tab, a control character',
     answers: [[...keys('é'), DEL, ...keys(' ก๊'), DEL, ...keys(' Zoë'), DEL, ENTER],
         [...keys('1\t\t'), DEL, DEL, '\x01', DEL, ...keys(' 2'), ENTER],
         [...keys('3 4'), ENTER], [...keys('5 6'), ENTER]]},
    {name: 'a line typed whole, many lines at once, erases among them',
     answers: [['p1 p2\rwrong' + U + '5 -3\r0 1' + DEL + '12\r7 7 junk' + W + W + '\r']]},
];

for (const {name, answers} of games) {
    test(name, {timeout: 60_000}, async () => {
        assert.ok(native, 'no native program: build the play preset or name it in SCOREKEEPER');
        const typed = onLinux({keys: answers.map(answer => utf8(answer.join('')))});
        const lines = await linesOf(answers);
        assert.ok(lines.length >= 4, `the page's line discipline gave ${lines.length} lines`);
        const fed = onLinux({lines});
        assert.equal(fed.output, typed.output);
        assert.match(typed.output, /^Enter Names: /);
    });
}

// What the terminal shows: the echo that Linux wrote for the same keys,
// where the page's echo is the same text (its erases are drawn otherwise).
test('what a key shows is what Linux echoes for it', {timeout: 60_000}, async () => {
    assert.ok(native, 'no native program: build the play preset or name it in SCOREKEEPER');
    const answers = [[...keys('a\t'), '\x01', V, ENTER, V, '\x1b[D', ...keys(' ë日'), R, ...keys('b'), ENTER],
        [...keys('1'), ENTER], [...keys('2'), ENTER], [...keys('3'), ENTER]];
    const linux = onLinux({keys: answers.map(answer => utf8(answer.join('')))}).echo;
    let page = '';
    const discipline = new LineDiscipline(echo => {
        if (echo.append) page += echo.append.join('');
        if (echo.pending) page += echo.pending + '\b';
        if (echo.reprint) page += echo.reprint + '\r\n' + discipline.editing.map(echoOf).join('');
        if (echo.end !== undefined) page += echo.end;
    });
    for (const answer of answers) answer.forEach(key => discipline.input(key));
    assert.equal(utf8(page), linux);
});
