// The workbench's views: the messages, the fit, the map grid and the data
// view (hex and text), redrawn after each repack. Installs its functions on
// the page's context wb (see start.js).
(function () {
    'use strict';
    const Workbench = (window.Workbench = window.Workbench || {});
    const { hex, bytes } = WorkbenchModel;
    const $ = (id) => document.getElementById(id);

    const CODE_TEXT = {
        literal: '16-bit literal: 16 bits',
        previous: 'repeat of the previous word: 2 bits',
        counter: 'counter: 2 bits',
    };

    Workbench.views = function (wb) {
        const { model, velmor } = wb;
        const { state, sel } = model;

        // ---- Messages -------------------------------------------------------

        // Each message is numbered, so that a script can tell a new one from
        // the same text again.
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
            // The core's refusals carry the window's texts; anything else is
            // not for the user's eyes.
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

        // ---- Repacking and the fit ----------------------------------------

        function shortestChosen() {
            return $('shortest').checked;
        }

        // Packs the block with both packings, redraws the changed units (all
        // when changed is absent) and the costs, and updates the fit.
        function refresh(changed) {
            if (!state.block) return;
            const started = performance.now();
            const block = state.block;
            const shortest = shortestChosen();
            let codes = null, chosenSize;
            if (block.kind === 'map') {
                const coded = velmor.mapCodes(block.bytes, shortest);
                codes = coded.codes;
                chosenSize = coded.packedSize;
            } else {
                chosenSize = velmor.packBlock('data', block.bytes, shortest).length;
            }
            const otherSize = velmor.packBlock(block.kind, block.bytes, !shortest).length;
            state.packed = {
                size: shortest ? otherSize : chosenSize,
                shortestSize: shortest ? chosenSize : otherSize,
                chosenSize,
                codes,
            };
            // An untouched block keeps its bytes in the file, however another
            // packer packed them.
            if (block.packedSize !== undefined && model.isUntouched(block)) {
                state.packed.size = state.packed.chosenSize = block.packedSize;
            }
            view().draw(changed);
            drawTiles();
            showFit();
            // Style and layout are part of a redraw too: let them run now.
            void $('map').offsetHeight;
            state.lastRepackMs = performance.now() - started;
            $('undo').disabled = state.undo.length === 0;
            $('redo').disabled = state.redo.length === 0;
        }

        // The block of the project that the open one is, or -1.
        function projectIndex() {
            const project = state.project;
            if (!project || !project.file || project.file !== state.openedFrom) return -1;
            return project.table.blocks.findIndex((b) => b.kind === state.block.kind && b.offset === state.block.offset);
        }
        function tilesShown() {
            return $('show-tiles').checked && !$('show-tiles').disabled && !!state.block &&
                (projectIndex() >= 0 || state.block.kind === 'data');
        }
        // The open block drawn with its tiles, as velmor-rle render draws it:
        // one canvas pixel a tile pixel, stretched over the map's cells.
        function drawTiles() {
            const shown = tilesShown();
            const map = state.block.kind === 'map';
            document.body.classList.toggle('tiles', shown && map);
            const canvas = map ? $('map-tiles') : $('data-tiles');
            const own = shown && projectIndex() < 0;
            // Each part shown or hidden only when that changes: a change lays
            // the page out again, which an edit should not cost.
            setHidden($('map-tiles'), !shown || !map);
            setHidden($('data-tiles'), !shown || map);
            setHidden($('tile-format').parentElement, !own);
            if (!shown || !map) setHidden($('tile-picker'), true);
            if (!shown) return;
            let picture;
            try {
                picture = own ? velmor.renderTiles(state.block.bytes, $('tile-format').value)
                    : velmor.renderBlock(state.project.table, projectIndex(), state.file, state.block.bytes);
            } catch (error) {
                // A view that cannot be drawn (a file not given yet): the words
                // show, and the reason once.
                document.body.classList.remove('tiles');
                canvas.hidden = true;
                setHidden($('tile-picker'), true);
                if (state.tilesFailed !== error.message) fail(error);
                state.tilesFailed = error.message;
                return;
            }
            state.tilesFailed = '';
            putPicture(canvas, picture);
            if (!map) setStyle(canvas, 'width', `${picture.width * 2}px`);
            if (map) drawPicker();
        }
        function setHidden(element, hidden) {
            if (element.hidden !== hidden) element.hidden = hidden;
        }
        function setStyle(element, property, value) {
            if (element.style[property] !== value) element.style[property] = value;
        }
        function setText(element, text) {
            if (element.textContent !== text) element.textContent = text;
        }
        function putPicture(canvas, picture) {
            if (canvas.width !== picture.width || canvas.height !== picture.height) {
                canvas.width = picture.width;
                canvas.height = picture.height;
            }
            canvas.getContext('2d').putImageData(new ImageData(picture.rgba, picture.width, picture.height), 0, 0);
        }

        // ---- The tile picker: the map's tile set beside it ------------------

        // The open map's layout, and the Value's word (0 while it is no word).
        function layoutOf() {
            return state.project.table.blocks[projectIndex()].layout;
        }
        function valueWord() {
            try {
                return model.parseUnit($('value').value);
            } catch (error) {
                return 0;
            }
        }
        function field(word, shift, bits) {
            return bits > 0 ? (word >> shift) & ((1 << bits) - 1) : 0;
        }
        // The tile set with the Value's palette, the Value's tile marked;
        // drawn again only when the set, its palette or the file changed.
        const picker = { key: '', file: null, count: 0 };
        function drawPicker() {
            const index = projectIndex();
            const layout = layoutOf();
            const word = valueWord();
            const palette = field(word, layout.paletteShift, layout.paletteBits);
            const key = `${index}:${palette}:${state.givenSerial || 0}`;
            if (key !== picker.key || picker.file !== state.file) {
                const set = velmor.tileSet(state.project.table, index, state.file, palette);
                picker.key = key;
                picker.file = state.file;
                picker.count = set.count;
                putPicture($('tile-set'), set);
                setStyle($('tile-set'), 'width', `${set.width * 2}px`);
            }
            setHidden($('tile-picker'), picker.count === 0);
            const tile = field(word, 0, layout.tileBits);
            setText($('tile-picker-head'), `${picker.count} tiles, palette ${palette}: click one to paint with it` +
                (tile < picker.count ? ` (the Value's is ${tile})` : ''));
            const mark = $('tile-mark');
            setHidden(mark, tile >= picker.count);
            setStyle(mark, 'left', `${(tile % 16) * 16}px`);
            setStyle(mark, 'top', `${Math.floor(tile / 16) * 16}px`);
        }
        function pickerShown() {
            return tilesShown() && state.block && state.block.kind === 'map' && !$('tile-picker').hidden;
        }
        // A click on the tile set: the tile becomes the Value's (its palette
        // and flips kept), and Select gives way to Paint.
        function pickTile(event) {
            if (!state.block || state.block.kind !== 'map') return;
            const box = $('tile-set').getBoundingClientRect();
            const scale = box.width / $('tile-set').width;
            const column = Math.floor((event.clientX - box.left) / (8 * scale));
            const row = Math.floor((event.clientY - box.top) / (8 * scale));
            const tile = row * 16 + column;
            if (column < 0 || column >= 16 || tile < 0 || tile >= picker.count) return;
            const layout = layoutOf();
            const mask = (1 << layout.tileBits) - 1;
            const word = ((valueWord() & ~mask) | (tile & mask)) & 0x7fff;
            $('value').value = hex(word, 4);
            const paint = document.querySelector('input[name="tool"][value="paint"]');
            if (document.querySelector('input[name="tool"]:checked').value === 'select') paint.checked = true;
            drawPicker();
            say(`Value $${hex(word, 4)}: tile ${tile}` + (paint.checked ? '; Paint paints it.' : '.'));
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

        // ---- The map view ---------------------------------------------------

        const mapView = {
            cells: [],
            shown: [], // per cell: [value, code] as last drawn
            legendShown: '',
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
                wb.wirePointer(grid, this);
            },
            draw(changed) {
                const codes = state.packed.codes;
                const all = !changed || this.shown.length === 0;
                if (all) this.shown = this.cells.map(() => [-1, -1]);
                for (let i = 0; i < this.cells.length; ++i) {
                    const value = model.unitAt(i);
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
                const html =
                    `<span><span class="swatch cell literal"></span>16-bit literal: ${counts[0]} words</span>` +
                    `<span><span class="swatch cell previous"></span>repeat: ${counts[1]} words</span>` +
                    `<span><span class="swatch cell counter"></span>counter: ${counts[2]} words</span>` +
                    `<span>${counts[0] * 16 + (counts[1] + counts[2]) * 2} bits in the packed stream</span>`;
                // Written again only when the counts change: each write lays out the map below.
                if (html !== this.legendShown) {
                    $('legend').innerHTML = html;
                    this.legendShown = html;
                }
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
                    `word $${hex(model.unitAt(i), 4)}, ${CODE_TEXT[code]}`;
            },
        };

        // A colour for each word: the hue turns by the golden angle per value,
        // so that neighbouring tile numbers differ; 0 stays white.
        function colourOf(value) {
            if (value === 0) return '#ffffff';
            const hue = (value * 137.508) % 360;
            const light = 80 - ((value >> 10) & 3) * 6;
            return `hsl(${hue.toFixed(1)} 62% ${light}%)`;
        }

        // ---- The data view: hex and text, drawn for the rows in sight ------

        const dataView = {
            rowsShown: new Map(),
            rowHeight: 20,
            build() {
                $('data-scroll').addEventListener('scroll', () => this.drawRows());
                wb.wirePointer($('data'), this);
            },
            reset() {
                this.rowsShown.forEach((row) => row.remove());
                this.rowsShown.clear();
                const { rows } = model.layout();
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
                const { rows } = model.layout();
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
                const textSpan = document.createElement('span');
                textSpan.className = 'text';
                textSpan.setAttribute('aria-hidden', 'true');
                textSpan.textContent = text;
                row.innerHTML = html;
                row.append(textSpan);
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

        // The cursor's cell is named with what the status line says of it
        // (its value and, in a map, its cost), for a screen reader.
        function showSelectionIn(cells, grid) {
            for (const [i, cell] of cells) {
                cell.classList.toggle('selected', model.isSelected(i));
                cell.classList.toggle('cursor', i === sel.cursor);
                if (i === sel.cursor) {
                    cell.setAttribute('aria-selected', 'true');
                    cell.setAttribute('aria-label', view().describe(i));
                } else if (cell.hasAttribute('aria-selected')) {
                    cell.removeAttribute('aria-selected');
                    cell.removeAttribute('aria-label');
                }
            }
            grid.setAttribute('aria-activedescendant', (state.block.kind === 'map' ? 'm' : 'd') + sel.cursor);
        }

        function view() {
            return state.block && state.block.kind === 'map' ? mapView : dataView;
        }

        Object.assign(wb, { say, fail, guarded, shortestChosen, refresh, showFit, mapView, dataView, view, projectIndex,
            tilesShown, drawPicker, pickerShown, pickTile });
    };
})();
