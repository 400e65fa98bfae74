// What goes onto the terminal: the program's output and the echo of what is
// typed, in the order they came. The terminal draws asynchronously, so a
// write is done only when its callback runs.
//
// Each character of the line being typed is drawn on its own, and where the
// cursor stood before it is kept: the terminal itself decides how wide a
// character is, where a tab stops and where a row wraps, so an erase goes
// back to where the first erased character began and clears from there,
// and the screen shows just what the line holds, whatever it erased. The
// erase waits until everything before it is drawn.

export class Screen {
    constructor(terminal) {
        this.terminal = terminal;
        this.queue = [];
        this.drawing = 0;       // writes the terminal has not finished
        this.edit = null;       // the line being typed: {marker, shown, at, stale}
        this.changed = () => {};
    }

    // The program's output.
    write(data) {
        this.queue.push({output: data});
        this.pump();
    }

    // What the line discipline says to show.
    echo(what) {
        this.queue.push(what);
        this.pump();
    }

    // Every write has been drawn.
    get idle() {
        return this.drawing === 0 && this.queue.length === 0;
    }

    // The rows drawn for the line being typed have moved under it (the
    // terminal reflowed them): what comes next is shown afresh.
    reflowed() {
        if (this.edit) this.edit.stale = true;
    }

    pump() {
        while (this.queue.length > 0) {
            const item = this.queue[0];
            if (item.cut !== undefined && this.drawing > 0) return;
            this.queue.shift();
            this.draw(item);
        }
        this.changed();
    }

    draw(item) {
        if (item.output !== undefined) {
            // Output in the middle of a line leaves its echo behind.
            if (this.edit && this.edit.shown.length > 0) this.edit.stale = true;
            this.send(item.output);
        } else if (item.append !== undefined) {
            item.append.forEach(shown => this.drawCharacter(shown));
        } else if (item.pending !== undefined) {
            this.send(item.pending + '\b');
        } else if (item.cut !== undefined) {
            this.cut(item.cut);
        } else if (item.reprint !== undefined) {
            const shown = this.forget();
            this.send(item.reprint + '\r\n');
            shown.forEach(character => this.drawCharacter(character));
        } else if (item.end !== undefined) {
            this.forget();
            this.send(item.end);
        }
    }

    // `drawn` is called once the terminal has drawn `data`.
    send(data, drawn) {
        if (data.length === 0 && !drawn) return;
        this.drawing++;
        this.terminal.write(data, () => {
            this.drawing--;
            drawn?.();
            this.pump();
        });
    }

    // The line is done with on screen: gives what it showed.
    forget() {
        const shown = this.edit?.shown ?? [];
        this.edit?.marker?.dispose();
        this.edit = null;
        return shown;
    }

    // Where the cursor is, its row counted from the line's first row.
    here() {
        const buffer = this.terminal.buffer.active;
        return {row: buffer.baseY + buffer.cursorY - this.edit.marker.line, column: buffer.cursorX};
    }

    drawCharacter(shown) {
        if (!this.edit) this.edit = {marker: null, shown: [], at: [], stale: false};
        const edit = this.edit;
        edit.shown.push(shown);
        const index = edit.shown.length - 1;
        this.send('', () => {
            if (edit !== this.edit) return;
            if (!edit.marker) edit.marker = this.terminal.registerMarker(0);
            edit.at[index] = this.here();
        });
        this.send(shown);
    }

    // Takes back the echo of every character past the first `length`.
    cut(length) {
        const edit = this.edit;
        if (!edit || length >= edit.shown.length) return;
        const from = this.redrawFrom(length);
        const buffer = this.terminal.buffer.active;
        const row = edit.marker && !edit.marker.isDisposed ? edit.marker.line + edit.at[from].row - buffer.baseY : -1;
        const redrawn = edit.shown.slice(from, length);
        if (edit.stale || row < 0) {
            // Its echo is no longer where it was drawn (output came after
            // it, or the terminal reflowed its rows): the line is shown
            // again where the cursor is. Where it has scrolled out of reach,
            // it is shown again on a row of its own.
            const kept = edit.shown.slice(0, length);
            this.forget();
            if (row < 0 && !edit.stale) this.send('\r\n');
            kept.forEach(character => this.drawCharacter(character));
            return;
        }
        const column = edit.at[from].column;
        edit.shown.length = from;
        edit.at.length = from;
        this.send(`\x1b[${row + 1};${column + 1}H\x1b[J`);
        redrawn.forEach(character => this.drawCharacter(character));
    }

    // The first character to draw again for a cut to `length`: a character
    // that did not move the cursor (a combining mark) sits in the cell of
    // the one before it; a row is not begun again at its first column,
    // which would forget that it continues the row above; and where the
    // cursor waited past a row's last column, no sequence can put it back.
    redrawFrom(length) {
        const {at} = this.edit;
        const columns = this.terminal.cols;
        const after = index => at[index + 1] ?? this.here();
        const same = (a, b) => a.row === b.row && a.column === b.column;
        let from = length;
        while (from > 0 && (same(at[from], after(from)) || at[from].column >= columns ||
            (at[from].column === 0 && at[from].row > 0))) {
            from--;
        }
        return from;
    }
}
