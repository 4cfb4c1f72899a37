// The workbench's model: the open block's units, the selection, edits with
// undo and redo, and the rows a copy takes or a paste gives. No page here:
// it runs under Node as it runs in the page (WorkbenchModel there).
//
// Node: const { createModel } = require('./model.js');
//       const model = createModel(await require('../velmor.js').load());
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        root.WorkbenchModel = factory();
    }
})(typeof self !== 'undefined' ? self : this, function () {
    'use strict';

    function hex(value, digits) {
        return (value >>> 0).toString(16).toUpperCase().padStart(digits, '0');
    }
    function bytes(count) {
        return `${count.toLocaleString('en')} byte${count === 1 ? '' : 's'}`;
    }

    // velmor: the loaded JavaScript module (velmor.js).
    function createModel(velmor) {
        // The file and the open block.
        const state = {
            chosen: null, // the File picked or dropped
            openedFrom: null, // the File that state.file came from
            fileName: '',
            source: null, // the file as it was read from disk: a patch starts from it
            file: null, // the file as last saved
            block: null, // { kind, offset, size, bytes, room, report }
            undo: [],
            redo: [],
            packed: null, // { size, shortestSize, chosenSize, codes }
            lastRepackMs: 0,
            // The project file last loaded: { table, file (the File of the file
            // its table names, once given), content (its bytes as read: rooms are
            // measured in them), measured, current (the index of the open block) }.
            project: null,
            // The last Find: { file (the File searched), kind, matches }.
            found: null,
        };
        // The cursor and the other corner of the selected rectangle; all:
        // every unit is selected (the last row of data may be short).
        const sel = { cursor: 0, anchor: 0, all: false };

        // ---- The grid of units: map words or data bytes -------------------

        function layout() {
            const block = state.block;
            if (block.kind === 'map') {
                return { columns: velmor.MAP_COLUMNS, rows: velmor.MAP_ROWS, count: velmor.MAP_ROWS * velmor.MAP_COLUMNS,
                    digits: 4, max: 0x7fff };
            }
            const count = block.bytes.length;
            return { columns: 16, rows: Math.ceil(count / 16), count, digits: 2, max: 0xff };
        }
        function unitAt(i) {
            const b = state.block.bytes;
            return state.block.kind === 'map' ? (b[2 * i] << 8) | b[2 * i + 1] : b[i];
        }
        function setUnit(i, value) {
            const b = state.block.bytes;
            if (state.block.kind === 'map') {
                b[2 * i] = value >> 8;
                b[2 * i + 1] = value & 0xff;
            } else {
                b[i] = value;
            }
        }

        // A unit's value typed as hex digits ("1F0"), or in the entries' syntax
        // ("$1F0", "0x1F0", "496" is hex here too); refused with the window's
        // messages.
        function parseUnit(text) {
            const trimmed = text.trim();
            const value = velmor.strToInt(/^[0-9a-fA-F]+$/.test(trimmed) ? '$' + trimmed : text);
            if (value < 0 || value > layout().max) throw new velmor.VelmorError('Range check error.');
            return value;
        }

        // ---- Selection and cursor -------------------------------------------

        function rectOf() {
            const { columns } = layout();
            const r0 = Math.floor(sel.anchor / columns), c0 = sel.anchor % columns;
            const r1 = Math.floor(sel.cursor / columns), c1 = sel.cursor % columns;
            return { top: Math.min(r0, r1), left: Math.min(c0, c1), bottom: Math.max(r0, r1), right: Math.max(c0, c1) };
        }
        function isSelected(i) {
            if (sel.all) return true;
            const { columns } = layout();
            const r = rectOf();
            const row = Math.floor(i / columns), column = i % columns;
            return row >= r.top && row <= r.bottom && column >= r.left && column <= r.right;
        }
        function selectedUnits() {
            const { columns, count } = layout();
            if (sel.all) return [...Array(count).keys()];
            const r = rectOf();
            const units = [];
            for (let row = r.top; row <= r.bottom; ++row) {
                for (let column = r.left; column <= r.right; ++column) {
                    const i = row * columns + column;
                    if (i < count) units.push(i);
                }
            }
            return units;
        }
        function moveCursor(to, extend) {
            const { count } = layout();
            sel.cursor = Math.max(0, Math.min(count - 1, to));
            if (!extend) sel.anchor = sel.cursor;
            sel.all = false;
        }
        function selectAll() {
            sel.anchor = 0;
            sel.cursor = layout().count - 1;
            sel.all = true;
        }
        // Only the cursor's unit selected.
        function collapse() {
            sel.anchor = sel.cursor;
            sel.all = false;
        }

        // ---- Edits, undo and redo -------------------------------------------

        // Sets units (a Map from index to value) as one step that undo takes
        // back. Returns the units changed, or null when none was.
        function edit(values) {
            const step = [];
            for (const [i, value] of values) {
                const old = unitAt(i);
                if (old !== value) step.push([i, old, value]);
            }
            if (step.length === 0) return null;
            for (const [i, , value] of step) setUnit(i, value);
            state.undo.push(step);
            state.redo = [];
            return step.map(([i]) => i);
        }
        function undo() {
            const step = state.undo.pop();
            if (!step) return null;
            for (const [i, old] of step) setUnit(i, old);
            state.redo.push(step);
            return step.map(([i]) => i);
        }
        function redo() {
            const step = state.redo.pop();
            if (!step) return null;
            for (const [i, , value] of step) setUnit(i, value);
            state.undo.push(step);
            return step.map(([i]) => i);
        }

        // A paint stroke: set as it goes, one undo step when it ends.
        let stroke = null;
        function beginStroke() {
            stroke = new Map();
        }
        function strokeAt(i, value) {
            if (!stroke.has(i)) stroke.set(i, unitAt(i));
            setUnit(i, value);
            sel.cursor = i;
            collapse();
        }
        function inStroke() {
            return stroke !== null;
        }
        // Ends the stroke: the units it changed, or null.
        function endStroke() {
            if (!stroke) return null;
            const step = [];
            for (const [i, old] of stroke) if (unitAt(i) !== old) step.push([i, old, unitAt(i)]);
            stroke = null;
            if (!step.length) return null;
            state.undo.push(step);
            state.redo = [];
            return step.map(([i]) => i);
        }

        // The units on the straight line from unit a to unit b, both ends
        // included, each next to the one before: a stroke the pointer
        // crossed fast leaves no gap.
        function unitsBetween(a, b) {
            const { columns } = layout();
            let x = a % columns, y = Math.floor(a / columns);
            const x1 = b % columns, y1 = Math.floor(b / columns);
            const dx = Math.abs(x1 - x), dy = -Math.abs(y1 - y);
            const sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
            let error = dx + dy;
            const units = [y * columns + x];
            while (x !== x1 || y !== y1) {
                const twice = 2 * error;
                if (twice >= dy) {
                    error += dy;
                    x += sx;
                } else {
                    error += dx;
                    y += sy;
                }
                units.push(y * columns + x);
            }
            return units;
        }

        // The units joined to start (side by side, not corner to corner)
        // through units of its value.
        function regionOf(start) {
            const { columns, count } = layout();
            const value = unitAt(start);
            const seen = new Uint8Array(count);
            const region = [];
            const stack = [start];
            seen[start] = 1;
            while (stack.length) {
                const i = stack.pop();
                region.push(i);
                const column = i % columns;
                for (const next of [i - columns, i + columns, column > 0 ? i - 1 : -1, column < columns - 1 ? i + 1 : -1]) {
                    if (next >= 0 && next < count && !seen[next] && unitAt(next) === value) {
                        seen[next] = 1;
                        stack.push(next);
                    }
                }
            }
            return region;
        }

        // ---- Copy and paste -------------------------------------------------

        // The selected rectangle as rows of values.
        function copiedRows() {
            const { columns, count } = layout();
            const r = rectOf();
            const rows = [];
            for (let row = r.top; row <= r.bottom; ++row) {
                const line = [];
                for (let column = r.left; column <= r.right; ++column) {
                    const i = row * columns + column;
                    if (i < count) line.push(unitAt(i));
                }
                rows.push(line);
            }
            return rows;
        }
        // Rows of values as text: hex values split by tabs, one row a line.
        function rowsText(rows) {
            return rows.map((line) => line.map((v) => hex(v, layout().digits)).join('\t')).join('\n');
        }
        // Rows of values from text: hex values split by tabs or spaces, one row a line.
        function rowsFromText(text) {
            const lines = text.replace(/\r/g, '').split('\n').filter((line) => line.trim() !== '');
            if (lines.length === 0) return null;
            return lines.map((line) => line.trim().split(/[\t ,;]+/).map(parseUnit));
        }
        // Puts rows at the cursor as one edit and selects what they cover.
        // Returns the units changed, or null.
        function paste(rows) {
            if (!rows) return null;
            const { columns, rows: height, count } = layout();
            const top = Math.floor(sel.cursor / columns), left = sel.cursor % columns;
            const values = new Map();
            rows.forEach((line, dy) => line.forEach((value, dx) => {
                const row = top + dy, column = left + dx;
                if (row < height && column < columns && row * columns + column < count) values.set(row * columns + column, value);
            }));
            const changed = edit(values);
            collapse();
            const lastRow = Math.min(height - 1, top + rows.length - 1);
            const lastColumn = Math.min(columns - 1, left + rows[0].length - 1);
            sel.cursor = Math.min(count - 1, lastRow * columns + lastColumn);
            return changed;
        }

        // ---- The open block and the others edited --------------------------

        // Each block opened keeps its bytes, undo, redo and selection here,
        // under its key, while its file is open: picking it again takes them
        // up where they were.
        const sessions = new Map();
        let currentKey = null;
        function keep() {
            if (state.block && currentKey !== null) {
                sessions.set(currentKey, { block: state.block, undo: state.undo, redo: state.redo, sel: { ...sel } });
            }
        }
        // Makes block the open one, the cursor at its start, with no edits,
        // kept under key (none: not kept). The block's bytes as opened stay
        // as block.original: a block whose bytes are those is untouched.
        function setBlock(block, key = null) {
            keep();
            if (!block.original) block.original = block.bytes.slice();
            state.block = block;
            state.undo = [];
            state.redo = [];
            stroke = null;
            Object.assign(sel, { cursor: 0, anchor: 0, all: false });
            currentKey = key;
        }
        // Opens the block kept under key again; false when none is.
        function resume(key) {
            const session = sessions.get(key);
            if (!session) return false;
            keep();
            state.block = session.block;
            state.undo = session.undo;
            state.redo = session.redo;
            stroke = null;
            Object.assign(sel, session.sel);
            currentKey = key;
            return true;
        }
        function isUntouched(block) {
            const a = block.bytes, b = block.original;
            if (a.length !== b.length) return false;
            for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
            return true;
        }
        // The blocks, the open one among them, whose bytes differ from the
        // file's, in the order they were first opened.
        function editedBlocks() {
            keep();
            const blocks = [...sessions.values()].map((session) => session.block);
            if (state.block && !blocks.includes(state.block)) blocks.push(state.block);
            return blocks.filter((block) => !isUntouched(block));
        }
        // Drops every kept block (their file gives way); the open one stays
        // open, kept no more.
        function forgetBlocks() {
            sessions.clear();
            currentKey = null;
        }
        // The block's bytes are now the file's, packedSize bytes packed.
        function markSaved(block, packedSize) {
            block.original = block.bytes.slice();
            block.packedSize = packedSize;
        }

        return {
            state, sel, layout, unitAt, setUnit, parseUnit,
            rectOf, isSelected, selectedUnits, moveCursor, selectAll, collapse,
            edit, undo, redo, beginStroke, strokeAt, inStroke, endStroke, unitsBetween, regionOf,
            copiedRows, rowsText, rowsFromText, paste,
            setBlock, resume, isUntouched, editedBlocks, forgetBlocks, markSaved,
        };
    }

    return { createModel, hex, bytes };
});
