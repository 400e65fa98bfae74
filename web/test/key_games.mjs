// Games typed with the keys that edit a line, each key as the page's
// terminal sends it (an arrow is one key of three bytes), answer by answer;
// and how to give the same keys to the native program on a terminal.

import {execFileSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const native = process.env.SCOREKEEPER ??
    ['build/play/scorekeeper', 'build/test/scorekeeper'].map(path => join(root, path)).find(existsSync);

// Each byte as one character, so that a part of a character compares too.
export const latin1 = bytes => Buffer.from(bytes).toString('latin1');
export const utf8 = text => latin1(Buffer.from(text));

// Runs the native program on keys typed at a terminal set up with
// `stty sane iutf8` ({keys: [answer, ...]}), or on lines sent through a
// pipe ({lines: [...]}), each once it waits; gives {output, echo}, the
// bytes it wrote and those the terminal echoed, as Latin-1 text.
export function onLinux(what) {
    if (!native) throw new Error('no native program: build the play preset or name it in SCOREKEEPER');
    const got = execFileSync('python3', [join(root, 'web/test/typed_on_linux.py')], {
        input: JSON.stringify(what), env: {...process.env, SCOREKEEPER: native}, timeout: 30_000,
    });
    return JSON.parse(got.toString());
}

// What the native program writes for the keys of `answers`.
export const linuxOutput = answers =>
    Buffer.from(onLinux({keys: answers.map(answer => utf8(answer.join('')))}).output, 'latin1').toString();

export const U = '\x15';
export const W = '\x17';
export const V = '\x16';
export const R = '\x12';
export const DEL = '\x7f';
export const keys = text => Array.from(text);
export const ENTER = '\r';

export const games = [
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
     answers: [[...keys('e\u0301'), DEL, ...keys(' ก\u0e4a'), DEL, ...keys(' Zoë'), DEL, ENTER],
         [...keys('1\t\t'), DEL, DEL, '\x01', DEL, ...keys(' 2'), ENTER],
         [...keys('3 4'), ENTER], [...keys('5 6'), ENTER]]},
    {name: 'a line typed whole, many lines at once, erases among them',
     answers: [['p1 p2\rwrong' + U + '5 -3\r0 1' + DEL + '12\r7 7 junk' + W + W + '\r']]},
];

