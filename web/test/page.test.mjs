// The built page in real browsers, Chromium, Firefox and WebKit, opened
// from file:// as a user opens the downloaded file. Each answer is typed only once the program waits in its
// read of the terminal with everything it wrote drawn: the page reports
// both, so nothing here waits on time. The bytes the program writes are
// compared with the Linux build's on a real terminal for the same keys
// (tests/worked/output.txt for the worked game), and the screen with what
// a terminal shows.

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {join} from 'node:path';
import {test} from 'node:test';
import {BACKSPACE, ENTER, TIMEOUT, answerEach, control, ended, hidden, inEachBrowser, open, output, pagePath, paste, press,
    root, rows, screen, scripted, settled, text, transcript} from './pages.mjs';

const workedLines = readFileSync(join(root, 'tests/worked/game.txt'), 'utf8').split('\n').slice(0, -1);
const workedOutput = readFileSync(join(root, 'tests/worked/output.txt'), 'utf8');
const CTRL_D = control('D');

const workedKeys = workedLines.map(line => [line, ENTER]);
const workedEchoes = workedLines.map(line => line + '\n');

// Keys at each prompt, and the Linux build's bytes for them.
const Q = 'q'.repeat(2045);
const X = 'x'.repeat(65);
const LONG_HEADER = `        p1 ${Q} \n`;
const games = [
    {name: 'the worked game, each line typed at its prompt', keys: workedKeys, written: workedOutput,
     echoes: workedEchoes},
    {name: 'backspace takes back whole characters, two bytes, four and a wide one',
     keys: [['Zoëë', BACKSPACE, ' 日本', BACKSPACE, ' 🂡🂡', BACKSPACE, ENTER],
         ['1 2 3', ENTER], ['4 5 6', ENTER], ['7 8 9', ENTER]],
     written: 'Enter Names: Name: Zoë\nName: 日\nName: 🂡\n[[], [], []]\n' +
         '        Zoë 日 🂡 \nScores: '.repeat(3) + '[[1, 4, 7], [2, 5, 8], [3, 6, 9]]\n',
     echoes: ['Zoë 日 🂡\n', '1 2 3\n', '4 5 6\n', '7 8 9\n']},
    {name: 'backspace takes back a line that wrapped onto the next row, across the row end',
     keys: [['x'.repeat(85), ...Array(20).fill(BACKSPACE), ENTER], ['1', ENTER], ['2', ENTER], ['3', ENTER]],
     written: `Enter Names: Name: ${X}\n[[]]\n` + `        ${X} \nScores: `.repeat(3) + '[[1, 2, 3]]\n',
     echoes: [X + '\n', '1\n', '2\n', '3\n']},
    {name: 'Ctrl-D mid-line hands over the line, on an empty line ends the input',
     keys: [['a b', CTRL_D], [CTRL_D], ['1 2', CTRL_D], [CTRL_D]],
     written: 'Enter Names: Name: a\nName: b\n[[], []]\n' + '        a b \nScores: '.repeat(3) + '[[1], [2]]\n'},
    {name: 'a line of 3000 bytes: its first 2048 answer the names, the rest the first round',
     keys: [['p1 ' + 'q'.repeat(3000), ENTER], ['5 -3', ENTER], ['0 12', ENTER]], paste: true,
     written: `Enter Names: Name: p1\nName: ${Q}\n[[], []]\n` + `${LONG_HEADER}Scores: `.repeat(3) +
         '[[0, 5, 0], [-3, 12]]\n'},
];

inEachBrowser((name, browser) => {
    for (const game of games) {
        test(game.name, {timeout: TIMEOUT}, async () => {
            const page = await open(browser());
            if (game.paste) {
                // A long line comes as one paste, as from the clipboard.
                await settled(page, 0);
                const [first, ...rest] = game.keys;
                await paste(page, first[0] + '\r');
                await answerEach(page, rest, 1);
            } else {
                await answerEach(page, game.keys);
            }
            await ended(page);
            assert.equal(await output(page, 0), game.written);
            if (game.echoes) assert.deepEqual(await screen(page), transcript(game.written, game.echoes));
            assert.deepEqual(await page.pageErrors(), []);
            await page.close();
        });
    }

    test('the page from a plain web server, on loopback', {timeout: TIMEOUT}, async () => {
        const server = createServer((request, response) => {
            response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
            response.end(readFileSync(pagePath));
        });
        await new Promise(listening => server.listen(0, '127.0.0.1', listening));
        try {
            const page = await open(browser(), {url: `http://127.0.0.1:${server.address().port}/`});
            await answerEach(page, workedKeys);
            await ended(page);
            assert.equal(await output(page, 0), workedOutput);
            assert.deepEqual(await page.pageErrors(), []);
            await page.close();
        } finally {
            server.close();
        }
    });

    test('the worked game typed ahead, before the module has started', {timeout: TIMEOUT}, async () => {
        const page = await open(browser(), {hold: true});
        await press(page, workedKeys.flat());
        await page.evaluate(() => window.scorekeeper.release());
        await settled(page, workedLines.length);
        await ended(page);
        assert.equal(await output(page, 0), workedOutput);
        const shown = await screen(page);
        assert.deepEqual(shown.slice(0, workedLines.length), workedLines);
        assert.deepEqual(shown.slice(workedLines.length), rows(workedOutput));
        await page.close();
    });

    test('a paste of the four lines at once', {timeout: TIMEOUT}, async () => {
        const page = await open(browser());
        await settled(page, 0);
        await paste(page, workedLines.join('\n') + '\n');
        await settled(page, workedLines.length);
        await ended(page);
        assert.equal(await output(page, 0), workedOutput);
        const [prompt, ...rest] = rows(workedOutput);
        const firstPrompt = 'Enter Names: ';
        assert.ok(prompt.startsWith(firstPrompt));
        assert.deepEqual(await screen(page), [firstPrompt + workedLines[0], ...workedLines.slice(1),
            prompt.slice(firstPrompt.length), ...rest]);
        await page.close();
    });

    test('the end of a game is said, its table stays, and a new game starts', {timeout: TIMEOUT}, async () => {
        const page = await open(browser());
        const table = workedOutput.trimEnd().split('\n').at(-1).replace('Scores: ', '');
        for (const game of [0, 1]) {
            assert.equal(await hidden(page, 'ended'), true);
            await answerEach(page, workedKeys, game * workedLines.length);
            await ended(page);
            assert.equal(await output(page, game), workedOutput);
            assert.equal(await hidden(page, 'ended'), false);
            assert.match(await text(page, 'ended'), /The game is over/);
            assert.equal(await text(page, 'final'), table);
            const shown = await screen(page);
            assert.equal(shown.filter(line => line === table).length, game + 1, 'every table stays on screen');
            if (game === 0) await page.click('#new-game');
        }
        await page.close();
    });

    // WebKit has no JSPI: all its games go through Asyncify. Chromium and
    // Firefox are made to go through it too, with JSPI hidden before the
    // page's script runs.
    test('a browser without JSPI plays through Asyncify', scripted(name), async () => {
        const page = await open(browser(), {beforeScripts: () => { delete WebAssembly.Suspending; }});
        await answerEach(page, workedKeys);
        await ended(page);
        assert.equal(await output(page, 0), workedOutput);
        assert.deepEqual(await screen(page), transcript(workedOutput, workedEchoes));
        assert.equal(await hidden(page, 'unsupported'), true);
        assert.deepEqual(await page.pageErrors(), []);
        await page.close();
    });

    test('a browser without WebAssembly is told so on the page', scripted(name), async () => {
        const page = await open(browser(), {beforeScripts: () => { delete globalThis.WebAssembly; }});
        assert.equal(await hidden(page, 'unsupported'), false);
        assert.match(await text(page, 'unsupported'), /WebAssembly/);
        assert.equal(await hidden(page, 'terminal'), true);
        await page.close();
    });
});
