// The page: a terminal with the score keeper running behind it. What is
// typed goes through the line discipline, which the program reads a line
// at a time; what the program writes goes to the terminal as a terminal's
// output does, each line feed as a carriage return and a line feed.

import {Terminal} from '@xterm/xterm';
import {LineDiscipline} from './line_discipline.js';
import {hasWebAssembly, runProgram} from './program.js';
import {Screen} from './screen.js';

const element = id => document.getElementById(id);

// What a test waits on, and the bytes each game wrote, to compare with
// the same game's bytes on Linux.
const observed = {
    games: [],
    conditions: [],
    release: null,
};

function check() {
    observed.conditions = observed.conditions.filter(({met, resolve}) => {
        if (!met()) return true;
        resolve();
        return false;
    });
}

function when(met) {
    return new Promise(resolve => {
        observed.conditions.push({met, resolve});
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

function showUnsupported() {
    element('terminal').hidden = true;
    element('unsupported').hidden = false;
}

function start() {
    if (!hasWebAssembly()) {
        showUnsupported();
        return;
    }
    const terminal = new Terminal({
        cols: 80,
        rows: 24,
        scrollback: 10000,
        cursorBlink: true,
        fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
        fontSize: 15,
    });
    terminal.open(element('terminal'));
    let running = false;
    let module = null;
    const screen = new Screen(terminal);
    const discipline = new LineDiscipline(echo => screen.write(echo));
    screen.changed = check;
    discipline.changed = check;
    terminal.onData(data => discipline.input(data));
    terminal.focus();

    const page = {
        // Every line typed so far has been read, and the program waits for
        // the next one (or has ended), with all it wrote on the screen.
        settled: linesTaken => when(() => discipline.linesTaken >= linesTaken &&
            (discipline.waiting || !running) && screen.idle),
        ended: game => when(() => observed.games[game]?.status !== undefined && screen.idle && !running),
        output: game => Array.from(observed.games[game].output.flatMap(bytes => Array.from(bytes))),
        screen: () => screenLines(terminal),
        paste: text => terminal.paste(text),
        release: () => observed.release?.(),
    };
    window.scorekeeper = page;

    async function play() {
        element('ended').hidden = true;
        const game = {output: [], status: undefined};
        observed.games.push(game);
        running = true;
        const status = await runProgram(module, discipline, bytes => {
            game.output.push(bytes.slice());
            screen.write(onTerminal(bytes));
        });
        running = false;
        await when(() => screen.idle);
        const lines = screenLines(terminal);
        element('final').textContent = lines[lines.length - 1] ?? '';
        element('ended').hidden = false;
        game.status = status;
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
        ? new Promise(resolve => { observed.release = resolve; })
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
