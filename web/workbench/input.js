// The workbench's input: the pointer over the grids (describe, select,
// paint), the cell editor, the keyboard, copy and paste, undo and redo.
// Installs its functions on the page's context wb (see start.js).
(function () {
    'use strict';
    const Workbench = (window.Workbench = window.Workbench || {});
    const { hex } = WorkbenchModel;
    const $ = (id) => document.getElementById(id);

    Workbench.input = function (wb) {
        const { model } = wb;
        const { state, sel } = model;

        function changed(indices) {
            if (indices) wb.refresh(indices);
        }
        // The status line follows the keyboard's cursor as it follows the pointer.
        function moveCursor(to, extend) {
            model.moveCursor(to, extend);
            wb.view().showSelection();
            $('pointer').textContent = wb.view().describe(sel.cursor);
        }
        function edit(values) {
            changed(model.edit(values));
        }
        function undo() {
            changed(model.undo());
        }
        function redo() {
            changed(model.redo());
        }
        function fillSelection(value) {
            edit(new Map(model.selectedUnits().map((i) => [i, value])));
        }

        // The copied rectangle: rows of values. Copy (the button or Ctrl+C)
        // puts them on the system's clipboard too, and a paste takes the
        // system's: the page's own copy stands in only where the browser
        // lends no clipboard.
        let clipboard = null;
        let copyAsked = false;
        function copy() {
            clipboard = model.copiedRows();
            wb.say(`Copied ${clipboard.length} × ${clipboard[0].length} cells.`);
            return model.rowsText(clipboard);
        }
        function copyButton() {
            copyAsked = true;
            let done = false;
            try {
                done = document.execCommand('copy');
            } catch (error) {
                done = false;
            }
            copyAsked = false;
            if (!done) {
                const text = copy();
                if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
            }
        }
        async function pasteButton() {
            let text = '';
            try {
                if (navigator.clipboard && navigator.clipboard.readText) text = await navigator.clipboard.readText();
            } catch (error) {
                text = '';
            }
            paste(text ? model.rowsFromText(text) : clipboard);
        }
        function paste(rows) {
            if (!rows) return;
            changed(model.paste(rows));
            wb.view().showSelection();
        }

        // ---- Pointer: describe, select, paint ------------------------------

        let pointerDown = false;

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
            grid.addEventListener('mousedown', wb.guarded((event) => {
                const i = indexOf(event);
                if (i < 0 || !state.block) return;
                event.preventDefault();
                settleEditor();
                // Alt+click takes the cell's value as the Value (an eyedropper).
                if (event.altKey) {
                    $('value').value = hex(model.unitAt(i), model.layout().digits);
                    moveCursor(i, false);
                    wb.say(`Value $${$('value').value}, from the cell.`);
                    return;
                }
                // Focus without scrolling: the page would move under the
                // pointer, and the press land on another cell.
                grid.focus({ preventScroll: true });
                pointerDown = true;
                if (tool() === 'paint') {
                    model.beginStroke();
                    paintAt(i);
                } else if (tool() === 'flood') {
                    pointerDown = false;
                    moveCursor(i, false);
                    const value = model.parseUnit($('value').value);
                    edit(new Map(model.regionOf(i).map((unit) => [unit, value])));
                } else {
                    moveCursor(i, event.shiftKey);
                }
            }));
            grid.addEventListener('mouseover', wb.guarded((event) => {
                if (!pointerDown) return;
                const i = indexOf(event);
                if (i < 0) return;
                if (model.inStroke()) paintAt(i);
                else moveCursor(i, true);
            }));
            grid.addEventListener('dblclick', wb.guarded((event) => {
                const i = indexOf(event);
                if (i >= 0 && tool() === 'select') openEditor(null);
            }));
        }
        // A stroke shows as it goes and is undone as a whole; the cells
        // between two the pointer passed are painted too.
        let lastPainted = -1;
        function paintAt(i) {
            const value = model.parseUnit($('value').value);
            const units = model.inStroke() && lastPainted >= 0 ? model.unitsBetween(lastPainted, i) : [i];
            for (const unit of units) model.strokeAt(unit, value);
            lastPainted = i;
            wb.refresh(units);
        }

        // ---- The cell editor and the keyboard ------------------------------

        let editorBlock = null; // the block of the editor's cell
        function openEditor(firstKey) {
            const cell = wb.view().cellOf(sel.cursor);
            if (!cell) return;
            const editor = $('cell-editor');
            const box = cell.getBoundingClientRect();
            const main = document.querySelector('main').getBoundingClientRect();
            editor.hidden = false;
            editor.style.left = `${box.left - main.left - 4}px`;
            editor.style.top = `${box.top - main.top - 2}px`;
            editor.style.width = `${box.width + 8}px`;
            editor.style.height = `${box.height + 4}px`;
            editor.value = firstKey ?? hex(model.unitAt(sel.cursor), model.layout().digits);
            editor.dataset.index = sel.cursor;
            editorBlock = state.block;
            editor.focus({ preventScroll: true });
            if (firstKey === null) editor.select();
        }
        function closeEditor(refocus = true) {
            const editor = $('cell-editor');
            if (editor.hidden) return;
            editor.hidden = true;
            if (refocus) (state.block.kind === 'map' ? $('map') : $('data')).focus({ preventScroll: true });
        }
        // Enter: the cell, then the next; Ctrl+Enter: every selected cell.
        function commitEditor(all) {
            const value = model.parseUnit($('cell-editor').value);
            closeEditor();
            if (all) fillSelection(value);
            else {
                edit(new Map([[sel.cursor, value]]));
                moveCursor(sel.cursor + 1, false);
            }
        }
        // The editor left by a click elsewhere: its value goes into its cell
        // (a value refused says why, and the cell stays as it was).
        function settleEditor() {
            const editor = $('cell-editor');
            if (editor.hidden) return;
            const index = +editor.dataset.index;
            const same = state.block === editorBlock;
            closeEditor(false);
            if (!same) return;
            const value = model.parseUnit(editor.value);
            if (value !== model.unitAt(index)) edit(new Map([[index, value]]));
        }

        let pasteExpected = false;
        function gridKey(event) {
            if (!state.block) return;
            const { columns, count } = model.layout();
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
            } else if ((key === 'Home' || key === 'End') && ctrl) {
                event.preventDefault();
                moveCursor(key === 'Home' ? 0 : count - 1, event.shiftKey);
            } else if (key === 'Delete') {
                event.preventDefault();
                fillSelection(0);
            } else if (key === 'Home' || key === 'End') {
                event.preventDefault();
                const rowStart = sel.cursor - (sel.cursor % columns);
                moveCursor(key === 'Home' ? rowStart : Math.min(count - 1, rowStart + columns - 1), event.shiftKey);
            } else if (ctrl && key.toLowerCase() === 'a') {
                event.preventDefault();
                model.selectAll();
                wb.view().showSelection();
            } else if (ctrl && (key.toLowerCase() === 'c' || key.toLowerCase() === 'v')) {
                // The copy and paste events follow, with the system's
                // clipboard; when the browser gives none, the page's own copy
                // stands in.
                if (key.toLowerCase() === 'c') copy();
                else pasteExpected = true, setTimeout(wb.guarded(() => {
                    if (pasteExpected) paste(clipboard);
                    pasteExpected = false;
                }), 50);
            } else if (key === 'Enter' || key === 'F2') {
                event.preventDefault();
                openEditor(null);
            } else if (key === 'Escape') {
                model.collapse();
                wb.view().showSelection();
            } else if (!ctrl && !event.altKey && /^[0-9a-fA-F$]$/.test(key)) {
                event.preventDefault();
                openEditor(key);
            }
        }

        function gridFocused() {
            const active = document.activeElement;
            return state.block && active && (active.id === 'map' || active.id === 'data');
        }

        function wireInput() {
            window.addEventListener('mouseup', () => {
                pointerDown = false;
                lastPainted = -1;
                changed(model.endStroke());
            });
            $('cell-editor').addEventListener('keydown', wb.guarded((event) => {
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
            // Clicking elsewhere keeps the value typed.
            $('cell-editor').addEventListener('blur', () => setTimeout(wb.guarded(() => {
                if (document.activeElement !== $('cell-editor')) settleEditor();
            }), 0));
            for (const id of ['map', 'data']) $(id).addEventListener('keydown', wb.guarded(gridKey));
            document.addEventListener('copy', (event) => {
                if (!copyAsked && !gridFocused()) return;
                event.clipboardData.setData('text/plain', copy());
                event.preventDefault();
            });
            document.addEventListener('paste', wb.guarded((event) => {
                if (!gridFocused()) return;
                event.preventDefault();
                pasteExpected = false;
                const text = event.clipboardData.getData('text/plain');
                paste(text ? model.rowsFromText(text) : clipboard);
            }));
            // Undo and redo wherever the focus is, except in an entry's own text.
            document.addEventListener('keydown', wb.guarded((event) => {
                const ctrl = event.ctrlKey || event.metaKey;
                if (!ctrl || !state.block) return;
                // Ctrl+S saves the file, wherever the focus is.
                if (event.key.toLowerCase() === 's' && !event.shiftKey && !event.altKey) {
                    event.preventDefault();
                    return wb.saveFile();
                }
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
            $('undo').addEventListener('click', wb.guarded(undo));
            $('redo').addEventListener('click', wb.guarded(redo));
            $('fill').addEventListener('click', wb.guarded(() => state.block && fillSelection(model.parseUnit($('value').value))));
            $('copy').addEventListener('click', wb.guarded(() => state.block && copyButton()));
            $('paste').addEventListener('click', wb.guarded(async () => state.block && (await pasteButton())));
        }

        Object.assign(wb, { wirePointer, wireInput, closeEditor, settleEditor, moveCursor });
    };
})();
