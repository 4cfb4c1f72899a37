// The workbench page: opens a packed block of a file, shows it (a map as its
// grid, data as hex and text), takes edits, repacks after each one against
// the block's room, and saves the file, the block or a patch. Every codec
// step goes through the WebAssembly core (velmor.js); nothing leaves the page.
(function () {
    'use strict';

    const $ = (id) => document.getElementById(id);
    // Above this a file's bytes cannot be held as one array.
    const MAX_FILE_SIZE = 0x7fffffff;
    const CODE_TEXT = {
        literal: '16-bit literal: 16 bits',
        previous: 'repeat of the previous word: 2 bits',
        counter: 'counter: 2 bits',
    };

    let velmor = null;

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
    };

    // ---- Messages ---------------------------------------------------------

    // Each message is numbered, so that a script can tell a new one from the
    // same text again.
    let serial = 0;
    function say(text) {
        const box = $('messages');
        box.className = '';
        box.textContent = text;
        box.dataset.serial = ++serial;
    }
    function fail(error) {
        const box = $('messages');
        box.dataset.serial = ++serial;
        box.className = 'error';
        // The core's refusals carry the window's texts; anything else is not
        // for the user's eyes.
        box.textContent = error instanceof Velmor.VelmorError ? error.message : 'Internal error.';
        if (!(error instanceof Velmor.VelmorError)) console.error(error);
    }
    function guarded(action) {
        return async (...args) => {
            try {
                await action(...args);
            } catch (error) {
                fail(error);
            }
        };
    }

    function hex(value, digits) {
        return (value >>> 0).toString(16).toUpperCase().padStart(digits, '0');
    }
    function bytes(count) {
        return `${count.toLocaleString('en')} byte${count === 1 ? '' : 's'}`;
    }

    // ---- The grid of units: map words or data bytes -----------------------

    // The layout of the open block's units.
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
        if (value < 0 || value > layout().max) throw new Velmor.VelmorError('Range check error.');
        return value;
    }

    // ---- Selection and cursor ----------------------------------------------

    const sel = { cursor: 0, anchor: 0 };

    function rectOf() {
        const { columns } = layout();
        const r0 = Math.floor(sel.anchor / columns), c0 = sel.anchor % columns;
        const r1 = Math.floor(sel.cursor / columns), c1 = sel.cursor % columns;
        return { top: Math.min(r0, r1), left: Math.min(c0, c1), bottom: Math.max(r0, r1), right: Math.max(c0, c1) };
    }
    function selectedUnits() {
        const { columns, count } = layout();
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
        view().showSelection();
    }

    // ---- Edits, undo and redo --------------------------------------------

    // Sets units (a Map from index to value) as one step that undo takes back.
    function edit(values) {
        const step = [];
        for (const [i, value] of values) {
            const old = unitAt(i);
            if (old !== value) step.push([i, old, value]);
        }
        if (step.length === 0) return;
        for (const [i, , value] of step) setUnit(i, value);
        state.undo.push(step);
        state.redo = [];
        refresh(step.map(([i]) => i));
    }
    function undo() {
        const step = state.undo.pop();
        if (!step) return;
        for (const [i, old] of step) setUnit(i, old);
        state.redo.push(step);
        refresh(step.map(([i]) => i));
    }
    function redo() {
        const step = state.redo.pop();
        if (!step) return;
        for (const [i, , value] of step) setUnit(i, value);
        state.undo.push(step);
        refresh(step.map(([i]) => i));
    }

    function fillSelection(value) {
        edit(new Map(selectedUnits().map((i) => [i, value])));
    }

    // The copied rectangle: rows of values.
    let clipboard = null;
    function copiedRows() {
        const { columns } = layout();
        const r = rectOf();
        const rows = [];
        for (let row = r.top; row <= r.bottom; ++row) {
            const line = [];
            for (let column = r.left; column <= r.right; ++column) {
                const i = row * columns + column;
                if (i < layout().count) line.push(unitAt(i));
            }
            rows.push(line);
        }
        return rows;
    }
    function copy() {
        clipboard = copiedRows();
        say(`Copied ${clipboard.length} × ${clipboard[0].length} cells.`);
        return clipboard.map((line) => line.map((v) => hex(v, layout().digits)).join('\t')).join('\n');
    }
    // Rows of values from text: hex values split by tabs or spaces, one row a line.
    function rowsFromText(text) {
        const lines = text.replace(/\r/g, '').split('\n').filter((line) => line.trim() !== '');
        if (lines.length === 0) return null;
        return lines.map((line) => line.trim().split(/[\t ,;]+/).map(parseUnit));
    }
    function paste(rows) {
        if (!rows) return;
        const { columns, rows: height, count } = layout();
        const top = Math.floor(sel.cursor / columns), left = sel.cursor % columns;
        const values = new Map();
        rows.forEach((line, dy) => line.forEach((value, dx) => {
            const row = top + dy, column = left + dx;
            if (row < height && column < columns && row * columns + column < count) values.set(row * columns + column, value);
        }));
        edit(values);
        sel.anchor = sel.cursor;
        const lastRow = Math.min(height - 1, top + rows.length - 1);
        const lastColumn = Math.min(columns - 1, left + rows[0].length - 1);
        sel.cursor = Math.min(count - 1, lastRow * columns + lastColumn);
        view().showSelection();
    }

    // ---- Repacking and the fit --------------------------------------------

    function shortestChosen() {
        return $('shortest').checked;
    }

    // Packs the block with both packings, redraws the changed units (all when
    // changed is absent) and the costs, and updates the fit.
    function refresh(changed) {
        if (!state.block) return;
        const started = performance.now();
        const block = state.block;
        const shortest = shortestChosen();
        let codes = null, chosenSize, otherSize;
        if (block.kind === 'map') {
            const coded = velmor.mapCodes(block.bytes, shortest);
            codes = coded.codes;
            chosenSize = coded.packedSize;
        } else {
            chosenSize = velmor.packBlock('data', block.bytes, shortest).length;
        }
        otherSize = velmor.packBlock(block.kind, block.bytes, !shortest).length;
        state.packed = {
            size: shortest ? otherSize : chosenSize,
            shortestSize: shortest ? chosenSize : otherSize,
            chosenSize,
            codes,
        };
        view().draw(changed);
        showFit();
        // Style and layout are part of a redraw too: let them run now.
        void $('map').offsetHeight;
        state.lastRepackMs = performance.now() - started;
        $('undo').disabled = state.undo.length === 0;
        $('redo').disabled = state.redo.length === 0;
    }

    function showFit() {
        const { room, offset } = state.block;
        const { size, shortestSize, chosenSize } = state.packed;
        const left = room - chosenSize;
        const fit = $('fit');
        fit.textContent = `Packed ${bytes(size)}, shortest ${bytes(shortestSize)}; room ${bytes(room)} at $${hex(offset, 6)}: ` +
            (left >= 0 ? `${bytes(left)} left` : `${bytes(-left)} over`) +
            (shortestChosen() ? ' (shortest packing)' : '');
        fit.className = left >= 0 ? '' : 'over';
        fit.dataset.packed = size;
        fit.dataset.shortest = shortestSize;
        fit.dataset.room = room;
        const scale = Math.max(room, chosenSize, 1);
        const used = $('meter-used');
        used.style.width = `${(100 * chosenSize) / scale}%`;
        used.className = left >= 0 ? '' : 'over';
        $('meter-shortest').style.left = `${(100 * room) / scale}%`;
    }

    // ---- The map view -------------------------------------------------------

    const mapView = {
        cells: [],
        shown: [], // per cell: [value, code] as last drawn
        build() {
            const grid = $('map');
            const columnNumbers = $('column-numbers');
            const rowNumbers = $('row-numbers');
            for (let c = 0; c < velmor.MAP_COLUMNS; ++c) {
                const n = document.createElement('div');
                n.textContent = c;
                columnNumbers.append(n);
            }
            for (let r = 0; r < velmor.MAP_ROWS; ++r) {
                const n = document.createElement('div');
                n.textContent = r;
                rowNumbers.append(n);
                const row = document.createElement('div');
                row.setAttribute('role', 'row');
                row.setAttribute('aria-rowindex', r + 1);
                for (let c = 0; c < velmor.MAP_COLUMNS; ++c) {
                    const cell = document.createElement('div');
                    cell.className = 'cell';
                    cell.setAttribute('role', 'gridcell');
                    cell.setAttribute('aria-colindex', c + 1);
                    cell.id = `m${r * velmor.MAP_COLUMNS + c}`;
                    cell.dataset.index = r * velmor.MAP_COLUMNS + c;
                    row.append(cell);
                    this.cells.push(cell);
                }
                grid.append(row);
            }
            wirePointer(grid, this);
        },
        draw(changed) {
            const codes = state.packed.codes;
            const all = !changed || this.shown.length === 0;
            if (all) this.shown = this.cells.map(() => [-1, -1]);
            for (let i = 0; i < this.cells.length; ++i) {
                const value = unitAt(i);
                const code = codes[i];
                const shown = this.shown[i];
                if (shown[0] === value && shown[1] === code) continue;
                const cell = this.cells[i];
                if (shown[0] !== value) {
                    cell.textContent = hex(value, 4);
                    cell.style.backgroundColor = colourOf(value);
                }
                if (shown[1] !== code) {
                    cell.classList.remove(...velmor.MAP_CODE);
                    cell.classList.add(velmor.MAP_CODE[code]);
                }
                shown[0] = value;
                shown[1] = code;
            }
            this.legend();
            this.showSelection();
        },
        legend() {
            const counts = [0, 0, 0];
            for (const code of state.packed.codes) counts[code] += 1;
            $('legend').innerHTML =
                `<span><span class="swatch cell literal"></span>16-bit literal: ${counts[0]} words</span>` +
                `<span><span class="swatch cell previous"></span>repeat: ${counts[1]} words</span>` +
                `<span><span class="swatch cell counter"></span>counter: ${counts[2]} words</span>` +
                `<span>${counts[0] * 16 + (counts[1] + counts[2]) * 2} bits in the packed stream</span>`;
        },
        cellOf(i) {
            return this.cells[i];
        },
        showSelection() {
            showSelectionIn(this.cells.map((cell, i) => [i, cell]), $('map'));
        },
        describe(i) {
            const r = Math.floor(i / velmor.MAP_COLUMNS), c = i % velmor.MAP_COLUMNS;
            const code = velmor.MAP_CODE[state.packed.codes[i]];
            return `Row ${r}, column ${c} (byte $${hex(2 * i, 3)} of the grid, word ${c * velmor.MAP_ROWS + r} of the stream): ` +
                `word $${hex(unitAt(i), 4)}, ${CODE_TEXT[code]}`;
        },
    };

    // A colour for each word: the hue turns by the golden angle per value, so
    // that neighbouring tile numbers differ; 0 stays white.
    function colourOf(value) {
        if (value === 0) return '#ffffff';
        const hue = (value * 137.508) % 360;
        const light = 80 - ((value >> 10) & 3) * 6;
        return `hsl(${hue.toFixed(1)} 62% ${light}%)`;
    }

    // ---- The data view: hex and text, drawn for the rows in sight ----------

    const dataView = {
        rowsShown: new Map(),
        rowHeight: 20,
        build() {
            $('data-scroll').addEventListener('scroll', () => this.drawRows());
            wirePointer($('data'), this);
        },
        reset() {
            this.rowsShown.forEach((row) => row.remove());
            this.rowsShown.clear();
            const { rows } = layout();
            this.rowHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--cell-height')) || 20;
            $('data').style.height = `${rows * this.rowHeight}px`;
            $('data').setAttribute('aria-rowcount', rows);
        },
        draw(changed) {
            if (!changed) this.reset();
            else {
                const rows = new Set(changed.map((i) => Math.floor(i / 16)));
                rows.forEach((r) => {
                    const row = this.rowsShown.get(r);
                    if (row) this.fillRow(row, r);
                });
            }
            this.drawRows();
        },
        drawRows() {
            if (!state.block || state.block.kind !== 'data') return;
            const scroll = $('data-scroll');
            const { rows } = layout();
            const first = Math.max(0, Math.floor(scroll.scrollTop / this.rowHeight) - 10);
            const last = Math.min(rows - 1, Math.ceil((scroll.scrollTop + scroll.clientHeight) / this.rowHeight) + 10);
            for (const [r, row] of this.rowsShown) {
                if (r < first || r > last) {
                    row.remove();
                    this.rowsShown.delete(r);
                }
            }
            for (let r = first; r <= last; ++r) {
                if (this.rowsShown.has(r)) continue;
                const row = document.createElement('div');
                row.setAttribute('role', 'row');
                row.setAttribute('aria-rowindex', r + 1);
                row.style.top = `${r * this.rowHeight}px`;
                this.fillRow(row, r);
                $('data').append(row);
                this.rowsShown.set(r, row);
            }
            this.showSelection();
        },
        fillRow(row, r) {
            const b = state.block.bytes;
            const start = r * 16, end = Math.min(b.length, start + 16);
            let html = `<span class="offset" aria-hidden="true">${hex(start, 6)}</span>`;
            let text = '';
            for (let i = start; i < end; ++i) {
                html += `<div class="cell" role="gridcell" aria-colindex="${i - start + 1}" id="d${i}" data-index="${i}">${hex(b[i], 2)}</div>`;
                text += b[i] >= 0x20 && b[i] < 0x7f ? String.fromCharCode(b[i]) : '.';
            }
            const text_ = document.createElement('span');
            text_.className = 'text';
            text_.setAttribute('aria-hidden', 'true');
            text_.textContent = text;
            row.innerHTML = html;
            row.append(text_);
        },
        cellOf(i) {
            return document.getElementById(`d${i}`);
        },
        showSelection() {
            const cells = [];
            this.rowsShown.forEach((row) => row.querySelectorAll('.cell').forEach((cell) => cells.push([+cell.dataset.index, cell])));
            showSelectionIn(cells, $('data'));
            // Keep the cursor in sight.
            const scroll = $('data-scroll');
            const top = Math.floor(sel.cursor / 16) * this.rowHeight;
            if (top < scroll.scrollTop) scroll.scrollTop = top;
            else if (top + this.rowHeight > scroll.scrollTop + scroll.clientHeight) scroll.scrollTop = top + this.rowHeight - scroll.clientHeight;
        },
        describe(i) {
            const b = state.block.bytes[i];
            return `Byte ${i} ($${hex(i, 4)}) of the block: $${hex(b, 2)} (${b})`;
        },
    };

    function showSelectionIn(cells, grid) {
        const r = rectOf();
        const { columns } = layout();
        for (const [i, cell] of cells) {
            const row = Math.floor(i / columns), column = i % columns;
            cell.classList.toggle('selected', row >= r.top && row <= r.bottom && column >= r.left && column <= r.right);
            cell.classList.toggle('cursor', i === sel.cursor);
            if (i === sel.cursor) cell.setAttribute('aria-selected', 'true');
            else cell.removeAttribute('aria-selected');
        }
        grid.setAttribute('aria-activedescendant', (state.block.kind === 'map' ? 'm' : 'd') + sel.cursor);
    }

    function view() {
        return state.block && state.block.kind === 'map' ? mapView : dataView;
    }

    // ---- Pointer: describe, select, paint ----------------------------------

    let pointerDown = false;
    let stroke = null; // the units a paint stroke has set: one undo step

    function tool() {
        return document.querySelector('input[name="tool"]:checked').value;
    }
    function wirePointer(grid, owner) {
        const indexOf = (event) => {
            const cell = event.target.closest('.cell');
            return cell && grid.contains(cell) ? +cell.dataset.index : -1;
        };
        grid.addEventListener('mousemove', (event) => {
            const i = indexOf(event);
            if (i >= 0 && state.block) $('pointer').textContent = owner.describe(i);
        });
        grid.addEventListener('mouseleave', () => ($('pointer').textContent = ''));
        grid.addEventListener('mousedown', guarded((event) => {
            const i = indexOf(event);
            if (i < 0 || !state.block) return;
            event.preventDefault();
            closeEditor(false);
            grid.focus();
            pointerDown = true;
            if (tool() === 'paint') {
                stroke = new Map();
                paintAt(i);
            } else {
                moveCursor(i, event.shiftKey);
            }
        }));
        grid.addEventListener('mouseover', guarded((event) => {
            if (!pointerDown) return;
            const i = indexOf(event);
            if (i < 0) return;
            if (stroke) paintAt(i);
            else moveCursor(i, true);
        }));
        grid.addEventListener('dblclick', guarded((event) => {
            const i = indexOf(event);
            if (i >= 0 && tool() === 'select') openEditor(null);
        }));
    }
    // A stroke shows as it goes and is undone as a whole.
    function paintAt(i) {
        const value = parseUnit($('value').value);
        if (!stroke.has(i)) stroke.set(i, unitAt(i));
        setUnit(i, value);
        sel.cursor = sel.anchor = i;
        refresh([i]);
    }
    window.addEventListener('mouseup', () => {
        pointerDown = false;
        if (!stroke) return;
        const step = [];
        for (const [i, old] of stroke) if (unitAt(i) !== old) step.push([i, old, unitAt(i)]);
        stroke = null;
        if (step.length) {
            state.undo.push(step);
            state.redo = [];
            refresh(step.map(([i]) => i));
        }
    });

    // ---- The cell editor and the keyboard ----------------------------------

    function openEditor(firstKey) {
        const cell = view().cellOf(sel.cursor);
        if (!cell) return;
        const editor = $('cell-editor');
        const box = cell.getBoundingClientRect();
        const main = document.querySelector('main').getBoundingClientRect();
        editor.hidden = false;
        editor.style.left = `${box.left - main.left - 4}px`;
        editor.style.top = `${box.top - main.top - 2}px`;
        editor.style.width = `${box.width + 8}px`;
        editor.style.height = `${box.height + 4}px`;
        editor.value = firstKey ?? hex(unitAt(sel.cursor), layout().digits);
        editor.focus();
        if (firstKey === null) editor.select();
    }
    function closeEditor(refocus = true) {
        const editor = $('cell-editor');
        if (editor.hidden) return;
        editor.hidden = true;
        if (refocus) (state.block.kind === 'map' ? $('map') : $('data')).focus();
    }
    // Enter: the cell, then the next; Ctrl+Enter: every selected cell.
    function commitEditor(all) {
        const value = parseUnit($('cell-editor').value);
        closeEditor();
        if (all) fillSelection(value);
        else {
            edit(new Map([[sel.cursor, value]]));
            moveCursor(sel.cursor + 1, false);
        }
    }
    $('cell-editor').addEventListener('keydown', guarded((event) => {
        if (event.key === 'Enter') {
            event.preventDefault();
            commitEditor(event.ctrlKey || event.metaKey);
        } else if (event.key === 'Escape') {
            event.preventDefault();
            closeEditor();
        } else if (event.key === 'Tab') {
            event.preventDefault();
            commitEditor(false);
        }
    }));
    // Clicking elsewhere leaves the cell as it was.
    $('cell-editor').addEventListener('blur', () => setTimeout(() => {
        if (document.activeElement !== $('cell-editor')) closeEditor(false);
    }, 0));

    function gridKey(event) {
        if (!state.block) return;
        const { columns, count } = layout();
        const ctrl = event.ctrlKey || event.metaKey;
        const key = event.key;
        const moves = {
            ArrowLeft: -1, ArrowRight: 1, ArrowUp: -columns, ArrowDown: columns,
            PageUp: -columns * 16, PageDown: columns * 16,
        };
        if (key in moves) {
            event.preventDefault();
            const to = sel.cursor + moves[key];
            if (to >= 0 && to < count) moveCursor(to, event.shiftKey);
        } else if (key === 'Home' || key === 'End') {
            event.preventDefault();
            const rowStart = sel.cursor - (sel.cursor % columns);
            moveCursor(key === 'Home' ? rowStart : Math.min(count - 1, rowStart + columns - 1), event.shiftKey);
        } else if (ctrl && key.toLowerCase() === 'a') {
            event.preventDefault();
            sel.anchor = 0;
            sel.cursor = count - 1;
            view().showSelection();
        } else if (ctrl && (key.toLowerCase() === 'c' || key.toLowerCase() === 'v')) {
            // The copy and paste events follow, with the system's clipboard;
            // when the browser gives none, the page's own copy stands in.
            if (key.toLowerCase() === 'c') copy();
            else pasteExpected = true, setTimeout(guarded(() => {
                if (pasteExpected) paste(clipboard);
                pasteExpected = false;
            }), 50);
        } else if (key === 'Enter' || key === 'F2') {
            event.preventDefault();
            openEditor(null);
        } else if (key === 'Escape') {
            sel.anchor = sel.cursor;
            view().showSelection();
        } else if (!ctrl && !event.altKey && /^[0-9a-fA-F$]$/.test(key)) {
            event.preventDefault();
            openEditor(key);
        }
    }
    let pasteExpected = false;
    for (const id of ['map', 'data']) $(id).addEventListener('keydown', guarded(gridKey));

    function gridFocused() {
        const active = document.activeElement;
        return state.block && active && (active.id === 'map' || active.id === 'data');
    }
    document.addEventListener('copy', (event) => {
        if (!gridFocused()) return;
        event.clipboardData.setData('text/plain', copy());
        event.preventDefault();
    });
    document.addEventListener('paste', guarded((event) => {
        if (!gridFocused()) return;
        event.preventDefault();
        pasteExpected = false;
        const text = event.clipboardData.getData('text/plain');
        paste(text ? rowsFromText(text) : clipboard);
    }));
    // Undo and redo wherever the focus is, except in an entry's own text.
    document.addEventListener('keydown', guarded((event) => {
        const ctrl = event.ctrlKey || event.metaKey;
        if (!ctrl || !state.block) return;
        const inText = document.activeElement && document.activeElement.tagName === 'INPUT' &&
            (document.activeElement.type === 'text' || document.activeElement.type === '');
        if (inText) return;
        const key = event.key.toLowerCase();
        if (key === 'z' && !event.shiftKey) {
            event.preventDefault();
            undo();
        } else if (key === 'y' || (key === 'z' && event.shiftKey)) {
            event.preventDefault();
            redo();
        }
    }));

    // ---- Opening ------------------------------------------------------------

    async function readChosen(file) {
        // A file the page cannot hold whole is refused as the window refuses
        // memory it cannot have.
        if (file.size > MAX_FILE_SIZE) throw new Velmor.VelmorError('Out of memory.');
        try {
            return new Uint8Array(await file.arrayBuffer());
        } catch (error) {
            if (error instanceof RangeError) throw new Velmor.VelmorError('Out of memory.');
            throw new Velmor.VelmorError(`Cannot open file "${file.name}".`);
        }
    }

    // Reads the chosen file and the block; only when both succeed does the
    // open block give way, so a failed open loses no edit.
    async function open() {
        closeEditor(false);
        const file = state.chosen;
        if (!file) {
            say('Choose a file first (File), or drop one on the page.');
            return;
        }
        const sameFile = state.chosen === state.openedFrom && state.file;
        const content = sameFile ? state.file : await readChosen(file);
        const kind = $('kind').value;
        const block = velmor.readBlock(content, kind, $('offset').value, $('size').value);
        showBlock(file, content, sameFile ? state.source : content, block, block.packedSize,
            `${file.name}: ${kind === 'map' ? 'map' : 'data'} block of ${bytes(block.size)} opened.`);
        markProjectBlock(-1);
    }

    // Makes block (read from content, the bytes of file) the open one, with
    // room; source is the file as it was first read, where a patch starts.
    function showBlock(file, content, source, block, room, text) {
        const kind = block.kind;
        state.source = source;
        state.openedFrom = file;
        state.fileName = file.name;
        state.file = content;
        state.block = { kind, offset: block.offset, size: block.size, bytes: block.bytes, room, report: block.report };
        state.undo = [];
        state.redo = [];
        sel.cursor = sel.anchor = 0;
        $('empty').hidden = true;
        $('map-view').hidden = kind !== 'map';
        $('data-view').hidden = kind !== 'data';
        $('show-cost').parentElement.hidden = kind !== 'map';
        $('room').value = String(room);
        refresh();
        say(`${text}\n${block.report}`);
        (kind === 'map' ? $('map') : $('data')).focus();
    }

    // ---- Projects -----------------------------------------------------------

    function isProjectFile(file) {
        return /\.toml$/i.test(file.name);
    }

    // Reads a project file's table with the command line's loader. A refused
    // table leaves the project and the block that were open as they were.
    async function loadProject(file) {
        const text = new TextDecoder().decode(await readChosen(file));
        const table = velmor.loadProject(text, file.name);
        state.project = { table, file: null, content: null, measured: null, current: -1 };
        showProject();
        say(`${file.name}: a project of ${table.blocks.length} block${table.blocks.length === 1 ? '' : 's'}. ` +
            `Its blocks are in "${table.file}": choose that file now (File), or drop it on the page.`);
    }

    // Takes file as the one the project's table names: measures every block in
    // it as velmor-rle check does and lists them.
    async function takeProjectFile(file) {
        const project = state.project;
        const content = await readChosen(file);
        const measured = velmor.measureProject(project.table, content);
        Object.assign(project, { file, content, measured, current: -1 });
        state.chosen = file;
        showProject();
        const named = project.table.file.split('/').pop();
        const problems = measured.filter((m) => m.problem).length;
        say(`${file.name}: ${bytes(content.length)}, the file of ${project.table.name}` +
            (file.name === named ? '' : ` (its table names "${project.table.file}")`) + '. ' +
            (problems ? `${problems} block${problems === 1 ? ' has a problem' : 's have problems'} (State); p` : 'P') +
            'ick a block from Blocks.');
        const first = document.querySelector('#blocks tbody button');
        if (first) first.focus();
    }

    function showProject() {
        const project = state.project;
        const { table } = project;
        $('project').hidden = false;
        $('project-head').textContent = `Project ${table.name}: ${table.blocks.length} block${table.blocks.length === 1 ? '' : 's'} in ` +
            (project.file ? `${project.file.name} (${bytes(project.content.length)})` : `"${table.file}", not yet given: choose it (File) or drop it on the page`);
        const body = $('blocks').tBodies[0];
        body.replaceChildren();
        table.blocks.forEach((block, index) => {
            const m = project.measured ? project.measured[index] : null;
            const row = body.insertRow();
            const name = row.insertCell().appendChild(document.createElement('button'));
            name.type = 'button';
            name.textContent = block.name;
            name.disabled = !m;
            name.title = `${table.name}, line ${block.line}`;
            name.addEventListener('click', guarded(() => openProjectBlock(index)));
            const cells = [
                [block.kind, ''],
                [`$${hex(block.offset, 6)}`, 'number'],
                [String(block.size), 'number'],
                [m && !m.problem ? String(m.packedSize) : '', 'number'],
                [m ? String(m.room) : block.room === null ? '' : String(block.room), 'number'],
                [m ? m.problem || 'ok' : '', m && m.problem ? 'problem' : ''],
            ];
            for (const [text, kind] of cells) {
                const cell = row.insertCell();
                cell.textContent = text;
                if (kind) cell.className = kind;
            }
        });
        markProjectBlock(project.current);
    }

    function markProjectBlock(index) {
        if (!state.project) return;
        state.project.current = index;
        [...$('blocks').tBodies[0].rows].forEach((row, i) => {
            if (i === index) row.setAttribute('aria-current', 'true');
            else row.removeAttribute('aria-current');
        });
    }

    // Opens block index of the project as the entries would open it, with the
    // room of the table (its room, or its packed size in the file as given).
    // Blocks saved into the file before are read from the saved file.
    function openProjectBlock(index) {
        closeEditor(false);
        const project = state.project;
        const m = project.measured[index];
        if (m.problem) throw new Velmor.VelmorError(/[.]$/.test(m.problem) ? m.problem : m.problem + '.');
        const sameFile = state.openedFrom === project.file && state.file;
        const content = sameFile ? state.file : project.content;
        const block = velmor.readProjectBlock(project.table, index, content);
        const entry = project.table.blocks[index];
        $('kind').value = block.kind;
        $('offset').value = `$${hex(block.offset, 1)}`;
        $('size').value = `$${hex(block.kind === 'map' ? velmor.MAP_BYTES : block.size, 1)}`;
        state.chosen = project.file;
        showBlock(project.file, content, sameFile ? state.source : project.content, block, m.room,
            `${project.file.name}: block "${entry.name}" of ${project.table.name} (${block.kind}, ${bytes(block.bytes.length)}) opened; its room is ${bytes(m.room)}.`);
        markProjectBlock(index);
    }

    // A file chosen or dropped: a project file loads its table; the next
    // other file, while a project waits for it, is the project's file; any
    // other file is for the entries (and opens at once when dropped).
    async function takeFiles(files, dropped) {
        const list = [...files];
        const table = list.find(isProjectFile);
        const other = list.find((file) => !isProjectFile(file));
        if (table) await loadProject(table);
        if (!other) return;
        if (state.project && !state.project.file) {
            await takeProjectFile(other);
        } else {
            chooseFile(other);
            if (dropped) await open();
        }
    }

    // ---- Saving -------------------------------------------------------------

    function baseName() {
        return state.fileName.replace(/\.[^.]*$/, '') || 'block';
    }
    // The File System Access API's save dialog where the browser has it, the
    // browser's download otherwise. Returns false when the user cancels.
    async function saveBytes(content, name) {
        if (typeof window.showSaveFilePicker === 'function') {
            let handle;
            try {
                handle = await window.showSaveFilePicker({ suggestedName: name });
            } catch (error) {
                if (error.name === 'AbortError') return false;
                throw new Velmor.VelmorError(`Cannot create file "${name}".`);
            }
            try {
                const writable = await handle.createWritable();
                await writable.write(content);
                await writable.close();
            } catch (error) {
                throw new Velmor.VelmorError(`Cannot create file "${handle.name}".`);
            }
            return true;
        }
        const url = URL.createObjectURL(new Blob([content], { type: 'application/octet-stream' }));
        const link = document.createElement('a');
        link.href = url;
        link.download = name;
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
        return true;
    }

    // The file with the block put back, refused when the block does not fit.
    function fileWithBlock() {
        const block = state.block;
        const shortest = shortestChosen();
        const packed = velmor.packBlock(block.kind, block.bytes, shortest);
        velmor.checkFit(block.offset, packed.length, block.room, state.packed.shortestSize, shortest);
        return { content: velmor.putBlock(state.file, block.offset, packed), packed };
    }

    async function saveFile() {
        if (!requireBlock()) return;
        const { content, packed } = fileWithBlock();
        if (!(await saveBytes(content, state.fileName))) return;
        state.file = content;
        say(`Saved ${state.fileName}: the block at $${hex(state.block.offset, 6)} is ${bytes(packed.length)} in a room of ${bytes(state.block.room)}.`);
    }
    async function saveBlock() {
        if (!requireBlock()) return;
        const name = `${baseName()}-${hex(state.block.offset, 6)}.bin`;
        if (await saveBytes(state.block.bytes.slice(), name)) say(`Saved ${name}: the unpacked block, ${bytes(state.block.bytes.length)}.`);
    }
    async function savePatch() {
        if (!requireBlock()) return;
        const { content } = fileWithBlock();
        const patch = velmor.bpsPatch(state.source, content, '');
        const name = `${baseName()}.bps`;
        if (await saveBytes(patch, name)) say(`Saved ${name}: a BPS patch of ${bytes(patch.length)} from the file as opened.`);
    }
    function requireBlock() {
        if (!state.block) say('Open a block first.');
        return !!state.block;
    }

    // ---- Wiring -------------------------------------------------------------

    function chooseFile(file) {
        state.chosen = file;
        say(`${file.name}: ${bytes(file.size)}. Set Kind, Offset and Size, then Open.`);
    }

    async function start() {
        velmor = await Velmor.load();
        mapView.build();
        dataView.build();
        $('file').addEventListener('change', guarded(async () => {
            if ($('file').files.length) await takeFiles($('file').files, false);
        }));
        $('open').addEventListener('click', guarded(open));
        for (const id of ['offset', 'size']) {
            $(id).addEventListener('keydown', guarded(async (event) => {
                if (event.key === 'Enter') await open();
            }));
        }
        $('kind').addEventListener('change', () => {
            // A map's Size is its grid unless one was typed.
            if ($('kind').value === 'map' && velmor.strToInt($('size').value || '0') < velmor.MAP_BYTES) $('size').value = '$8C0';
        });
        $('undo').addEventListener('click', guarded(undo));
        $('redo').addEventListener('click', guarded(redo));
        $('fill').addEventListener('click', guarded(() => state.block && fillSelection(parseUnit($('value').value))));
        $('copy').addEventListener('click', guarded(() => state.block && copy()));
        $('paste').addEventListener('click', guarded(() => state.block && paste(clipboard)));
        $('shortest').addEventListener('change', guarded(() => refresh()));
        // The room: the block's packed size when opened, or what the user
        // knows to be free from the Offset on (within the file).
        $('room').addEventListener('change', guarded(() => {
            if (!state.block) return;
            const room = velmor.strToInt($('room').value);
            if (room < 0 || state.block.offset + room > state.file.length) {
                $('room').value = String(state.block.room);
                throw new Velmor.VelmorError('Range check error.');
            }
            state.block.room = room;
            showFit();
        }));
        $('show-cost').addEventListener('change', () => document.body.classList.toggle('show-cost', $('show-cost').checked));
        document.body.classList.toggle('show-cost', $('show-cost').checked);
        $('zoom').addEventListener('input', () => {
            const scale = $('zoom').value / 100;
            const root = document.documentElement.style;
            root.setProperty('--cell-width', `${38 * scale}px`);
            root.setProperty('--cell-height', `${20 * scale}px`);
            root.setProperty('--cell-font', `${11 * scale}px`);
            if (state.block && state.block.kind === 'data') refresh();
        });
        $('save-file').addEventListener('click', guarded(saveFile));
        $('save-block').addEventListener('click', guarded(saveBlock));
        $('save-patch').addEventListener('click', guarded(savePatch));

        document.addEventListener('dragover', (event) => {
            event.preventDefault();
            document.body.classList.add('dragging');
        });
        document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
        document.addEventListener('drop', guarded(async (event) => {
            event.preventDefault();
            document.body.classList.remove('dragging');
            const files = event.dataTransfer.files;
            if (!files.length) return;
            // The chooser shows the dropped file, and picking another one
            // there later is a change again.
            try {
                $('file').files = files;
            } catch (error) {
                $('file').value = '';
            }
            await takeFiles(files, true);
        }));
        $('undo').disabled = $('redo').disabled = true;
        document.body.dataset.ready = 'true';
    }

    // For scripts and tests: the state and the last repack-and-redraw time.
    window.workbench = {
        get lastRepackMs() { return state.lastRepackMs; },
        get block() { return state.block; },
        get packed() { return state.packed; },
        get project() { return state.project; },
    };

    start().catch((error) => fail(error));
})();
