// The page on a phone: a 393-pixel-wide screen with touch (Chromium's
// device emulation; elsewhere the same width), the on-screen keyboard's
// coming as the visual viewport shrinking, and a turn to landscape. The
// terminal's columns must fit the width it has, and what is typed stay in
// view. A phone keyboard's composition that replaces an earlier word goes
// through the DevTools protocol's IME calls, which only Chromium has.

import assert from 'node:assert/strict';
import {test} from 'node:test';
import {ENTER, TIMEOUT, answerEach, ended, inEachBrowser, open, output, press, screen, settled} from './pages.mjs';

const PHONE = {width: 393, height: 851};
const chromiumPhone = {...PHONE, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true};

// Whether the terminal's columns fit its box, and the cursor is inside both
// the box and what the visual viewport shows.
const inView = page => page.evaluate(() => {
    const box = document.getElementById('terminal');
    const style = getComputedStyle(box);
    const area = box.getBoundingClientRect();
    const right = area.right - parseFloat(style.paddingRight);
    const drawn = document.querySelector('.xterm-screen').getBoundingClientRect();
    const cursor = document.querySelector('.xterm-rows .xterm-cursor')?.getBoundingClientRect();
    const view = window.visualViewport;
    return {
        fits: drawn.right <= right + 0.5 && box.scrollWidth <= box.clientWidth,
        cursorInBox: Boolean(cursor) && cursor.left >= area.left && cursor.right <= right + 0.5,
        cursorShown: Boolean(cursor) && cursor.top >= view.offsetTop - 0.5 &&
            cursor.bottom <= view.offsetTop + view.height + 0.5,
        width: drawn.width,
    };
});

const waitInView = page => page.waitForFunction(() => {
    const cursor = document.querySelector('.xterm-rows .xterm-cursor')?.getBoundingClientRect();
    const view = window.visualViewport;
    return cursor && cursor.top >= view.offsetTop - 0.5 && cursor.bottom <= view.offsetTop + view.height + 0.5;
});

const namesLine = 'p1 ' + 'q'.repeat(60) + ' p2';
const written = names => `Enter Names: ${names.map(name => `Name: ${name}\n`).join('')}`;

inEachBrowser((name, browser) => {
    // WebKitGTK's window, which its driver sizes, is never narrower than 447 pixels.
    test('on a phone the columns fit, and what is typed stays in view as the keyboard opens and the phone turns',
        {skip: name === 'webkit' && 'no window as narrow as a phone', timeout: TIMEOUT}, async () => {
            const page = await open(browser());
            await page.setViewport(name === 'chromium' ? chromiumPhone : PHONE);
            await page.waitForFunction(width => document.querySelector('.xterm-screen').getBoundingClientRect().width <= width,
                {}, PHONE.width);
            await settled(page, 0);
            await press(page, [namesLine]);
            let seen = await inView(page);
            assert.ok(seen.fits, 'the columns fit the box');
            assert.ok(seen.cursorInBox, 'the cursor is inside the box');
            const narrow = seen.width;
            await answerEach(page, [[ENTER], ['1 2', ENTER], ['3 4', ENTER]]);

            // The on-screen keyboard takes the bottom of the screen, over
            // the cursor's row, which the page then scrolls into view.
            const phone = name === 'chromium' ? chromiumPhone : PHONE;
            assert.ok(await page.evaluate(() =>
                document.querySelector('.xterm-rows .xterm-cursor').getBoundingClientRect().bottom > 250));
            await page.setViewport({...phone, height: 250});
            await waitInView(page);
            await press(page, ['5 6']);
            await waitInView(page);

            // Turned to landscape: more columns, still fitting.
            await page.setViewport({...phone, width: 851, height: 393});
            await page.waitForFunction(width => document.querySelector('.xterm-screen').getBoundingClientRect().width > width,
                {}, narrow);
            seen = await inView(page);
            assert.ok(seen.fits && seen.cursorInBox, 'landscape: the columns fit and the cursor is inside');
            await press(page, [ENTER]);
            await ended(page);
            assert.ok((await output(page, 0)).startsWith(written(['p1', 'q'.repeat(60), 'p2'])));
            assert.deepEqual(await page.pageErrors(), []);
            await page.close();
        });

    if (name !== 'chromium') return;

    // A keyboard that typed "helo world" suggests "hello" for its first
    // word: it composes over that word's range, then commits.
    test('a keyboard\'s suggestion that replaces an earlier word gives the word (Chromium only)',
        {timeout: TIMEOUT}, async () => {
            const page = await open(browser());
            await page.setViewport(chromiumPhone);
            await settled(page, 0);
            // The keyboard types into the text area of a page that has the focus.
            await page.evaluate(() => document.querySelector('.xterm-helper-textarea').focus());
            await page.waitForFunction(() => document.hasFocus() &&
                document.activeElement === document.querySelector('.xterm-helper-textarea'));
            const session = await page.createCDPSession();
            await session.send('Input.insertText', {text: 'helo'});
            await session.send('Input.insertText', {text: ' '});
            await session.send('Input.imeSetComposition', {text: 'wor', selectionStart: 3, selectionEnd: 3});
            await session.send('Input.imeSetComposition', {text: 'world', selectionStart: 5, selectionEnd: 5});
            await session.send('Input.insertText', {text: 'world'});
            await session.send('Input.imeSetComposition', {text: 'hello', selectionStart: 5, selectionEnd: 5,
                replacementStart: 0, replacementEnd: 4});
            await session.send('Input.insertText', {text: 'hello'});
            await press(page, [ENTER]);
            await answerEach(page, [['1 2', ENTER], ['3 4', ENTER], ['5 6', ENTER]], 1);
            await ended(page);
            const names = written(['hello', 'world']);
            assert.equal((await output(page, 0)).slice(0, names.length), names);
            assert.equal((await screen(page))[0], 'Enter Names: hello world');
            assert.deepEqual(await page.pageErrors(), []);
            await page.close();
        });
});
