// The page's line discipline against Linux's: each game's keys are typed
// into the native program on a real pseudo-terminal set up with
// `stty sane iutf8`, and the lines the page's line discipline makes of the
// same keys are handed to the same program through a pipe; the program
// must write the same bytes both times. The keys are what the page's
// terminal sends for them, one entry per key (an arrow is one entry of
// three bytes). Each answer is sent once the program waits in its read.
// The native program is SCOREKEEPER, or the play or test build.

import assert from 'node:assert/strict';
import {test} from 'node:test';
import {LineDiscipline, echoOf} from '../src/line_discipline.js';
import {ENTER, R, V, games, keys, latin1, onLinux, utf8} from './key_games.mjs';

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

for (const {name, answers} of games) {
    test(name, {timeout: 60_000}, async () => {
        const typed = onLinux({keys: answers.map(answer => utf8(answer.join('')))}).output;
        const lines = await linesOf(answers);
        assert.ok(lines.length >= 4, `the page's line discipline gave ${lines.length} lines`);
        assert.equal(onLinux({lines}).output, typed);
        assert.match(typed, /^Enter Names: /);
    });
}

// What the terminal shows: the echo that Linux wrote for the same keys,
// where the page's echo is the same text (its erases are drawn otherwise).
test('what a key shows is what Linux echoes for it', {timeout: 60_000}, async () => {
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
