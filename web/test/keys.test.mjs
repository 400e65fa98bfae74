// The keys that edit a line, pastes, the screen after each erase, the
// final table and leaving mid-game, in the built page in real browsers.
// Each game of key_games.mjs is typed into the page key by key, each
// answer once the program waits, and the page's program must write the
// bytes that the native program writes for the same keys on a real
// pseudo-terminal (`stty sane iutf8`); the screen must show what the line
// holds.

import assert from 'node:assert/strict';
import {test} from 'node:test';
import {games, linuxOutput} from './key_games.mjs';
import {BACKSPACE, ENTER, TIMEOUT, answerEach, control, ended, inEachBrowser, open, output, paste, press, screen,
    settled, transcript} from './pages.mjs';

// A key as the terminal sends it, as the key a user presses for it.
function keyFor(sent) {
    if (sent === '\r') return ENTER;
    if (sent === '\x7f') return BACKSPACE;
    if (sent === '\t') return {key: 'Tab'};
    if (sent === '\x1b[D') return {key: 'ArrowLeft'};
    const code = sent.codePointAt(0);
    if (code < 0x20) return control(String.fromCharCode(code + 0x40));
    return sent;
}

// Types each answer, key by key, once the program waits for it.
async function play(page, answers) {
    await answerEach(page, answers.map(answer => answer.map(keyFor)));
    await ended(page);
    return output(page, 0);
}

const finalTable = page => page.evaluate(() => document.getElementById('final').textContent);
const leaving = page => page.evaluate(() => {
    const event = new Event('beforeunload', {cancelable: true});
    window.dispatchEvent(event);
    return event.defaultPrevented;
});

// Games typed at each prompt: the line each answer leaves on the screen,
// and the bytes the native program writes for the same keys. Browsers keep
// Ctrl-W, Ctrl-R and others for themselves where a person presses them;
// the page gets them here as a terminal gets them.
const X60 = 'x'.repeat(60);
const screens = [
    {name: 'Ctrl-U and Ctrl-W take their text off the screen',
     answers: [['junk', '\x15', 'p1 wrong', '\x17', 'p2', '\r'], ['9 9', '\x15', '5 -3', '\r'], ['0 12', '\r'], ['7 7', '\r']],
     lines: ['p1 p2', '5 -3', '0 12', '7 7']},
    {name: 'Backspace over a combining mark leaves the character it was on, as the line does',
     answers: [['e\u0301', '\x7f', ' ก\u0e4a', '\x7f', ' Zoë', '\x7f', '\r'], ['1 2 3', '\r'], ['4', '\r'], ['5', '\r']],
     lines: ['e ก Zo', '1 2 3', '4', '5']},
    {name: 'Backspace over tabs at a row\'s end takes back what each tab took',
     answers: [[X60, '\t', '\t', '\t', '\t', 'yy', '\t', '\t', ...Array(8).fill('\x7f'), '\r'], ['1', '\r'], ['2', '\r'],
         ['3', '\r']],
     lines: [X60, '1', '2', '3']},
    {name: 'Backspace over a wide character that did not fit at a row\'s end',
     answers: [['x'.repeat(66), '日', '\x7f', 'ab', '\r'], ['1', '\r'], ['2', '\r'], ['3', '\r']],
     lines: ['x'.repeat(66) + 'ab', '1', '2', '3']},
    {name: 'Backspace back to a row\'s last column, where the cursor waits for the next row',
     answers: [['x'.repeat(67), 'ab', '\x7f', '\x7f', '\r'], ['1', '\r'], ['2', '\r'], ['3', '\r']],
     lines: ['x'.repeat(67), '1', '2', '3']},
    {name: 'Ctrl-V shows the key it takes as Linux echoes it',
     answers: [['a', '\x16', '\x15', 'b', '\r'], ['1', '\r'], ['2', '\r'], ['3', '\r']],
     lines: ['a^Ub', '1', '2', '3']},
];

inEachBrowser((name, browser) => {
    // 80 columns: the tab stops and row ends above are counted for them.
    const wide = async () => {
        const page = await open(browser());
        await page.setViewport({width: 1024, height: 768});
        await page.waitForFunction(() => document.querySelector('.xterm-screen').getBoundingClientRect().width > 700);
        return page;
    };

    for (const game of games) {
        test(`${game.name}: the native program's bytes`, {timeout: TIMEOUT}, async () => {
            const page = await open(browser());
            assert.equal(await play(page, game.answers.map(answer => answer.flatMap(split))),
                linuxOutput(game.answers));
            assert.deepEqual(await page.pageErrors(), []);
            await page.close();
        });
    }

    for (const game of screens) {
        test(`${game.name}: the screen shows what the line holds`, {timeout: TIMEOUT}, async () => {
            const page = await wide();
            const written = await play(page, game.answers.map(answer => answer.flatMap(split)));
            assert.equal(written, linuxOutput(game.answers));
            // A control character the program writes shows nothing.
            const drawn = written.replace(/[\x00-\x09\x0b-\x1f\x7f]/g, '');
            assert.deepEqual(await screen(page), transcript(drawn, game.lines.map(line => line + '\n')));
            await page.close();
        });
    }

    test('Ctrl-R shows the line again on a row of its own', {timeout: TIMEOUT}, async () => {
        const page = await wide();
        await play(page, [['p', '1', '\x12', ' ', 'p', '2', '\r'], ['5', '\r'], ['6', '\r'], ['7', '\r']]);
        const shown = await screen(page);
        assert.deepEqual(shown.slice(0, 3), ['Enter Names: p1^R', 'p1 p2', 'Name: p1']);
        await page.close();
    });

    test('a paste after bracketed paste was turned on by the echo keeps every byte', {timeout: TIMEOUT}, async () => {
        const page = await open(browser());
        await settled(page, 0);
        const pastes = ['\x1b[?2004hp1 \x1b[31mred\r', '5 -3\r', '\x1b[201~0 12\r', '7 7\r'];
        for (const [taken, text] of pastes.entries()) {
            await paste(page, text);
            await settled(page, taken + 1);
        }
        await ended(page);
        assert.equal(await output(page, 0), linuxOutput(pastes.map(text => [text])));
        assert.deepEqual(await page.pageErrors(), []);
        await page.close();
    });

    test('the final table and Copy hold what the program wrote, not what was typed after', {timeout: TIMEOUT}, async () => {
        const page = await open(browser());
        await answerEach(page, [['p1 p2', ENTER], ['5 -3', ENTER], ['0 12', ENTER]]);
        await press(page, ['7 7', ENTER, 'bob']);
        await ended(page);
        const table = '[[5, 0, 7], [-3, 12, 7]]';
        assert.equal(await finalTable(page), table);
        await page.evaluate(() => document.getElementById('copy').click());
        assert.equal(await page.evaluate(() => getSelection().toString()), table);
        await page.close();
    });

    test('leaving asks first while a game is in progress, not before it or after', {timeout: TIMEOUT}, async () => {
        const page = await open(browser());
        await settled(page, 0);
        assert.equal(await leaving(page), false, 'nothing typed yet');
        await press(page, ['p1']);
        assert.equal(await leaving(page), true, 'a name typed');
        await answerEach(page, [[' p2', ENTER], ['5 -3', ENTER], ['0 12', ENTER], ['7 7', ENTER]]);
        await ended(page);
        assert.equal(await leaving(page), false, 'the game is over');
        await page.close();
    });
}, 20 * TIMEOUT);

// The keys of a game as single keys: a run of text in one entry is typed
// as it stands.
function split(sent) {
    return sent.length > 1 && !sent.startsWith('\x1b') ? Array.from(sent) : [sent];
}
