// What the page's browser tests share: the built page, keys pressed as a
// user presses them, and what the page tells of the program: that it waits
// for the next line with all it wrote drawn, what it wrote, and the
// terminal's rows. Only calls that every engine's driver has are used
// (goto, evaluate, waitForFunction, the keyboard, the viewport, a click),
// but for scripts run before the page's own, which WebKit's has not.

import {dirname, join, resolve} from 'node:path';
import {after, before, describe} from 'node:test';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {browsers, launch} from './browsers.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const pagePath = process.env.SCOREKEEPER_PAGE ?? join(root, 'build/web/scorekeeper.html');
const pageUrl = pathToFileURL(pagePath).href;

export const TIMEOUT = 60_000;
export const BACKSPACE = {key: 'Backspace'};
export const ENTER = {key: 'Enter'};
export const control = letter => ({control: `Key${letter}`});

// Runs `tests(name, browser)` once for each browser, in a suite of its own
// that starts the browser first and closes it at the end; `browser()` is
// the started browser, which opens pages (browsers.mjs).
export function inEachBrowser(tests, timeout = 5 * TIMEOUT) {
    for (const name of browsers) {
        describe(name, {timeout}, () => {
            let started;
            before(async () => {
                started = await launch(name);
            }, {timeout: TIMEOUT});
            after(() => started?.close(), {timeout: TIMEOUT});
            tests(name, () => started);
        });
    }
}

// Keys as a user presses them: text is typed character by character.
export async function press(page, keys) {
    await page.evaluate(() => document.querySelector('.xterm-helper-textarea').focus());
    for (const key of keys) {
        if (typeof key === 'string') {
            await page.keyboard.type(key);
        } else if (key.control) {
            await page.keyboard.down('Control');
            await page.keyboard.press(key.control);
            await page.keyboard.up('Control');
        } else {
            await page.keyboard.press(key.key);
        }
    }
}

export async function open(browser, {hold = false, beforeScripts, url = pageUrl} = {}) {
    const page = await browser.newPage();
    if (beforeScripts) await page.evaluateOnNewDocument(beforeScripts);
    await page.goto(url + (hold ? '#hold' : ''));
    return page;
}

export const settled = (page, lines) => page.evaluate(n => window.scorekeeper.settled(n), lines);
// The page says the game is over once all the program wrote is drawn.
export const ended = page => page.waitForFunction(() => !document.getElementById('ended').hidden);
export const output = async (page, game) =>
    Buffer.from(await page.evaluate(n => window.scorekeeper.output(n), game)).toString();
export const screen = page => page.evaluate(() => window.scorekeeper.screen());
export const hidden = (page, id) => page.evaluate(name => document.getElementById(name).hidden, id);
export const text = (page, id) => page.evaluate(name => document.getElementById(name).textContent, id);

// Scripts run before the page's own, which a classic WebDriver client such
// as WebKit's cannot run: a test that needs them skips WebKit.
export const scripted = name => ({skip: name === 'webkit' && 'WebKit runs no script before the page\'s', timeout: TIMEOUT});

// A paste as the browser hands one to the page, from the clipboard. (Firefox
// gives a made paste event data of its own, empty: the test's is set on it.)
export const paste = (page, text) => page.evaluate(pasted => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    const event = new ClipboardEvent('paste', {bubbles: true, cancelable: true});
    Object.defineProperty(event, 'clipboardData', {value: data});
    document.querySelector('.xterm-helper-textarea').dispatchEvent(event);
}, text);

// Types each answer at its prompt; `lines` counts the lines the program
// has taken when it waits at the first of them.
export async function answerEach(page, answers, lines = 0) {
    await settled(page, lines);
    for (const keys of answers) {
        await press(page, keys);
        await settled(page, ++lines);
    }
}

// The rows a terminal shows of text written to it.
export const rows = text => text.replace(/\n$/, '').split('\n');

// What a terminal shows of a game typed at its prompts: each answer's
// echo right after its prompt, a new line after it where Enter ended it.
export function transcript(written, echoes) {
    const prompt = /Enter Names: |Scores: /g;
    let shown = '';
    let from = 0;
    for (const echo of echoes) {
        const found = prompt.exec(written);
        const end = found.index + found[0].length;
        shown += written.slice(from, end) + echo;
        from = end;
    }
    return rows(shown + written.slice(from));
}
