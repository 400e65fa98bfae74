// The page: a terminal with the score keeper running behind it. What is
// typed goes through the line discipline, which the program reads a line
// at a time; what the program writes goes to the terminal as a terminal's
// output does, each line feed as a carriage return and a line feed.

import {Terminal} from '@xterm/xterm';
import {LineDiscipline} from './line_discipline.js';
import {hasWebAssembly, runProgram} from './program.js';
import {Screen} from './screen.js';

const element = id => document.getElementById(id);

// Conditions waited on (by the page, and by a test through
// window.scorekeeper), checked whenever the line or the screen changes.
let conditions = [];

function check() {
    conditions = conditions.filter(({met, resolve}) => {
        if (!met()) return true;
        resolve();
        return false;
    });
}

function when(met) {
    return new Promise(resolve => {
        conditions.push({met, resolve});
        check();
    });
}

function moduleBytes() {
    const text = element('scorekeeper-module').textContent.trim();
    return Uint8Array.from(atob(text), character => character.charCodeAt(0));
}

// The terminal's output processing: a line feed goes to the start of the
// next line.
function onTerminal(bytes) {
    const feeds = bytes.reduce((count, byte) => count + (byte === 10), 0);
    if (feeds === 0) return bytes;
    const out = new Uint8Array(bytes.length + feeds);
    let at = 0;
    for (const byte of bytes) {
        if (byte === 10) out[at++] = 13;
        out[at++] = byte;
    }
    return out;
}

// The last line of what the program wrote after its last read: at the end
// of a game, its final table, whatever was typed after the last answer.
function lastLine(chunks) {
    const bytes = new Uint8Array(chunks.reduce((total, chunk) => total + chunk.length, 0));
    chunks.reduce((at, chunk) => (bytes.set(chunk, at), at + chunk.length), 0);
    return new TextDecoder().decode(bytes).replace(/\n$/, '').split('\n').at(-1);
}

// The rows of the terminal's buffer as text, a wrapped row joined to the
// one it continues.
function screenLines(terminal) {
    const buffer = terminal.buffer.active;
    const lines = [];
    for (let row = 0; row < buffer.length; row++) {
        const line = buffer.getLine(row);
        const text = line.translateToString(true);
        if (line.isWrapped && lines.length > 0) lines[lines.length - 1] += text;
        else lines.push(text);
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines;
}

// As many columns as the terminal's box has room for, up to the 80 of a
// terminal's usual width: a phone's is far narrower. The cell's width is
// what the terminal measured for its font; its scroll bar takes 14 pixels.
const MOST_COLUMNS = 80;
const SCROLL_BAR = 14;

function fittingColumns(terminal, box) {
    const screen = terminal.element?.querySelector('.xterm-screen');
    const cell = screen ? screen.getBoundingClientRect().width / terminal.cols : 0;
    if (!(cell > 0)) return terminal.cols;
    const style = getComputedStyle(box);
    const room = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - SCROLL_BAR;
    return Math.max(2, Math.min(MOST_COLUMNS, Math.floor(room / cell)));
}

// Scrolls the page, not the terminal, so that the cursor's row is inside
// what can be seen: on a phone the on-screen keyboard covers the bottom of
// the page, and the visual viewport is what is left.
function keepCursorInView(terminal) {
    const view = window.visualViewport;
    const screen = terminal.element?.querySelector('.xterm-screen');
    if (!view || !screen) return;
    const box = screen.getBoundingClientRect();
    const rowHeight = box.height / terminal.rows;
    const top = box.top + terminal.buffer.active.cursorY * rowHeight;
    const bottom = top + rowHeight;
    if (bottom > view.offsetTop + view.height) window.scrollBy(0, bottom - (view.offsetTop + view.height));
    else if (top < view.offsetTop) window.scrollBy(0, top - view.offsetTop);
}

// A phone's keyboard edits the text of the terminal's hidden text area: it
// composes a word there, and a suggestion may replace an earlier word in
// it. The text area holds the line being typed, so that what the keyboard
// replaces is what the line holds; each change it makes is typed into the
// line as the erases and characters that make the same change. Keys that
// the terminal itself turns into input (a hardware keyboard's) go their
// own way, and the text area is set to the line after each.
function followTextArea(terminal, discipline) {
    const area = terminal.textarea;
    let composing = false;
    const sync = () => {
        if (composing || area.value === discipline.text) return;
        area.value = discipline.text;
        area.setSelectionRange(area.value.length, area.value.length);
    };
    const typeChange = () => {
        const was = Array.from(discipline.text);
        const now = Array.from(area.value);
        let same = 0;
        while (same < was.length && same < now.length && was[same] === now[same]) same++;
        // A line break the keyboard makes is Enter; any other control
        // character was the line's own, and stays a character (Ctrl-V).
        const typed = now.slice(same).join('').replace(/\r?\n/g, '\r')
            .replace(/[\x00-\x0c\x0e-\x1f\x7f]/g, '\x16$&');
        const keys = '\x7f'.repeat(was.length - same) + typed;
        if (keys) discipline.input(keys, {pasted: true});
    };
    // Caught on the way down, before the terminal's own handlers see them.
    const container = terminal.element.parentElement;
    const own = (type, handle) => container.addEventListener(type, event => {
        if (event.target !== area) return;
        event.stopPropagation();
        handle(event);
    }, true);
    own('compositionstart', () => { composing = true; });
    own('compositionupdate', () => {});
    own('compositionend', () => {
        composing = false;
        typeChange();
        sync();
    });
    // A key the terminal turns into input may still put its character in
    // the text area: that input is the terminal's, already typed.
    let byTerminal = false;
    container.addEventListener('keydown', event => {
        byTerminal = !(event.isComposing || event.keyCode === 229);
    }, true);
    container.addEventListener('keyup', () => { byTerminal = false; }, true);
    own('input', () => {
        if (!byTerminal) typeChange();
        sync();
    });
    // The terminal empties the text area when it loses the focus, which
    // ends a composition too; with the focus back, it holds the line again.
    area.addEventListener('blur', () => { composing = false; });
    area.addEventListener('focus', sync);
    terminal.attachCustomKeyEventHandler(event => !(event.isComposing || event.keyCode === 229));
    return sync;
}

function showUnsupported() {
    element('terminal').hidden = true;
    element('unsupported').hidden = false;
}

function start() {
    if (!hasWebAssembly()) {
        showUnsupported();
        return;
    }
    const box = element('terminal');
    const terminal = new Terminal({
        cols: MOST_COLUMNS,
        rows: 24,
        scrollback: 10000,
        cursorBlink: true,
        fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
        fontSize: 15,
        // The program reads lines: paste markers would be bytes in them.
        ignoreBracketedPasteMode: true,
    });
    terminal.open(box);
    let running = false;
    let module = null;
    let game = null;
    const games = [];
    const screen = new Screen(terminal);
    const discipline = new LineDiscipline(echo => screen.echo(echo));
    screen.changed = check;
    discipline.changed = check;
    const syncTextArea = followTextArea(terminal, discipline);
    terminal.onData(data => {
        discipline.input(data);
        syncTextArea();
    });
    // A paste is typed as it stands, without the key filter's eye.
    box.addEventListener('paste', event => {
        event.preventDefault();
        event.stopPropagation();
        discipline.input((event.clipboardData?.getData('text/plain') ?? '').replace(/\r?\n/g, '\r'), {pasted: true});
        syncTextArea();
    }, true);
    terminal.onWriteParsed(() => keepCursorInView(terminal));
    window.visualViewport?.addEventListener('resize', () => keepCursorInView(terminal));
    const fit = () => {
        const columns = fittingColumns(terminal, box);
        if (columns === terminal.cols) return;
        screen.reflowed();
        terminal.resize(columns, terminal.rows);
        keepCursorInView(terminal);
    };
    new ResizeObserver(fit).observe(box);
    fit();
    terminal.focus();

    // Leaving a game once something is typed into it loses it: the browser
    // asks first.
    window.addEventListener('beforeunload', event => {
        if (!running || !game?.begun) return;
        event.preventDefault();
        event.returnValue = '';
    });

    // For the page's tests, which type each key once the program waits and
    // compare the bytes it wrote with Linux's.
    window.scorekeeper = {
        // Every line typed so far has been read, and the program waits for
        // the next one (or has ended), with all it wrote on the screen.
        settled: linesTaken => when(() => discipline.linesTaken >= linesTaken &&
            (discipline.waiting || !running) && screen.idle),
        output: index => Array.from(games[index].output.flatMap(bytes => Array.from(bytes))),
        screen: () => screenLines(terminal),
        release: () => {},
    };

    async function play() {
        element('ended').hidden = true;
        game = {output: [], sinceRead: [], reads: discipline.reads, begun: false};
        games.push(game);
        const lines = discipline.linesTaken;
        when(() => discipline.linesTaken > lines || discipline.text !== '' || discipline.readable)
            .then(() => { game.begun = true; });
        running = true;
        const played = game;
        await runProgram(module, discipline, bytes => {
            if (played.reads !== discipline.reads) {
                played.reads = discipline.reads;
                played.sinceRead = [];
            }
            played.output.push(bytes.slice());
            played.sinceRead.push(played.output.at(-1));
            screen.write(onTerminal(bytes));
        });
        running = false;
        await when(() => screen.idle);
        element('final').textContent = lastLine(played.sinceRead);
        element('ended').hidden = false;
        check();
    }

    element('new-game').addEventListener('click', () => {
        screen.write('\r\n');
        terminal.focus();
        play();
    });
    // The table is selected as well, for Ctrl-C where the clipboard cannot
    // be written (some browsers refuse it to a page opened from disk).
    element('copy').addEventListener('click', () => {
        const table = element('final');
        getSelection().selectAllChildren(table);
        navigator.clipboard?.writeText(table.textContent).catch(() => {});
    });

    // A test holds the start to type ahead of it: "#hold" waits for release().
    const released = location.hash === '#hold'
        ? new Promise(resolve => { window.scorekeeper.release = resolve; })
        : Promise.resolve();
    released
        .then(() => WebAssembly.compile(moduleBytes()))
        .then(compiled => {
            module = compiled;
            return play();
        })
        .catch(error => {
            element('failed').textContent = `The score keeper stopped: ${error}`;
            element('failed').hidden = false;
        });
}

start();
