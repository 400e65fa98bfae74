// What goes onto the terminal: the program's output and the echo of what is
// typed, in the order they came. The terminal draws asynchronously, so a
// write is done only when its callback runs; taking back the echo of a
// character has to see the screen as every earlier write left it, so it
// waits for them, and whatever comes after it waits behind it.

import {Echoed} from './line_discipline.js';

// Output that starts a new row: from there on, no row continues the line
// being typed.
function endsLine(data) {
    return typeof data === 'string' ? data.includes('\n') : data.includes(10);
}

export class Screen {
    constructor(terminal) {
        this.terminal = terminal;
        this.queue = [];
        this.drawing = 0;       // writes the terminal has not finished
        // Rows that continue the row above, though the terminal forgot it:
        // clearing a row from its first column unmarks it as wrapped.
        this.continuing = new Set();
        this.changed = () => {};
    }

    write(data) {
        this.queue.push(data);
        this.pump();
    }

    // Every write has been drawn.
    get idle() {
        return this.drawing === 0 && this.queue.length === 0;
    }

    pump() {
        while (this.queue.length > 0) {
            const item = this.queue[0];
            if (item.erase !== undefined && this.drawing > 0) return;
            this.queue.shift();
            if (item.erase === undefined && endsLine(item)) this.continuing.clear();
            this.send(item.erase === undefined ? item : this.eraseSequence(item.erase));
        }
        this.changed();
    }

    send(data) {
        if (data.length === 0) return;
        this.drawing++;
        this.terminal.write(data, () => {
            this.drawing--;
            this.pump();
        });
    }

    // Moves the cursor back over the character before it and clears from
    // there on; the character was the last thing echoed. A line that
    // wrapped is followed back onto the row above.
    eraseSequence(kind) {
        if (kind === Echoed.Joined) return '';
        const buffer = this.terminal.buffer.active;
        const columns = this.terminal.cols;
        let row = buffer.baseY + buffer.cursorY;
        let column = Math.min(buffer.cursorX, columns);
        const continues = at => buffer.getLine(at)?.isWrapped || this.continuing.has(at);
        if (column === 0) {
            if (!continues(row)) return '';
            row--;
            column = this.lastDrawn(buffer.getLine(row), columns);
        }
        column = Math.max(0, column - this.width(kind, buffer.getLine(row), column));
        if (column === 0 && continues(row)) this.continuing.add(row);
        const screenRow = Math.max(0, row - buffer.baseY);
        return `\x1b[${screenRow + 1};${column + 1}H\x1b[J`;
    }

    // A wide character that did not fit at the end of a row leaves its last
    // cell empty there.
    lastDrawn(line, columns) {
        let column = columns;
        while (column > 0 && line?.getCell(column - 1)?.getChars() === '') column--;
        return column;
    }

    // How many cells the character before `column` took: a wide one's right
    // half is a cell of width 0; a tab left empty cells back to its stop.
    width(kind, line, column) {
        if (kind === Echoed.Control) return 2;
        if (kind === Echoed.Tab) {
            let cells = 1;
            while (cells < 8 && (column - cells) % 8 !== 0 && line?.getCell(column - cells - 1)?.getChars() === '') cells++;
            return cells;
        }
        return line?.getCell(column - 1)?.getWidth() === 0 ? 2 : 1;
    }
}
