// The workbench page: opens a packed block of a file, shows it (a map as its
// grid, data as hex and text), takes edits, repacks after each one against
// the block's room, and saves the file, the block or a patch. Every codec
// step goes through the WebAssembly core (velmor.js); nothing leaves the page.
// This file starts it: it loads the core, makes the model, installs the
// views, the input and the files on one context, and wires the controls.
(function () {
    'use strict';
    const $ = (id) => document.getElementById(id);

    // The page's context: the core, the model and the functions that
    // views.js, input.js and files.js install on it.
    const wb = {};

    // The cells' size in percent of their own; until the user moves Zoom,
    // a map zooms to fit the window below the pinned bars.
    let zoomChosen = false;
    function zoom(percent) {
        const scale = percent / 100;
        const root = document.documentElement.style;
        const [width, height] = cellSize();
        root.setProperty('--cell-width', `${width * scale}px`);
        root.setProperty('--cell-height', `${height * scale}px`);
        root.setProperty('--cell-font', `${11 * scale}px`);
        $('zoom').value = percent;
        const block = wb.model && wb.model.state.block;
        if (block && block.kind === 'data') wb.refresh();
    }
    // A cell's size at 100%: square where a map shows its tiles.
    function cellSize() {
        return $('show-tiles').checked && !$('show-tiles').disabled && wb.model.state.block &&
            wb.model.state.block.kind === 'map' ? [26, 26] : [38, 20];
    }
    function fitZoom() {
        const block = wb.model.state.block;
        if (!block || block.kind !== 'map') return;
        const velmor = wb.velmor;
        const pinned = document.querySelector('.pinned').getBoundingClientRect().height;
        // Beside the cells: the row numbers, the frame and the page's margins;
        // above them the legend and the column numbers.
        const [cellWidth, cellHeight] = cellSize();
        const picker = wb.pickerShown() ? 270 : 0;
        const width = (document.documentElement.clientWidth - 80 - picker) / (velmor.MAP_COLUMNS * cellWidth);
        const height = (window.innerHeight - pinned - 64) / (velmor.MAP_ROWS * cellHeight);
        const percent = Math.floor((100 * Math.min(width, height)) / 5) * 5;
        zoom(Math.max(+$('zoom').min, Math.min(+$('zoom').max, percent)));
    }

    async function start() {
        const velmor = await Velmor.load();
        wb.velmor = velmor;
        wb.model = WorkbenchModel.createModel(velmor);
        Workbench.views(wb);
        Workbench.input(wb);
        Workbench.files(wb);
        // A block opened: a map fits the window (until Zoom is moved); the
        // cells take the shape of the view.
        wb.fitZoom = () => (zoomChosen || state.block.kind !== 'map' ? zoom($('zoom').value) : fitZoom());
        const { model, guarded } = wb;
        const { state } = model;

        wb.mapView.build();
        wb.dataView.build();
        wb.wireInput();
        $('file').addEventListener('change', guarded(async () => {
            if ($('file').files.length) await wb.takeFiles($('file').files, false);
        }));
        $('open').addEventListener('click', guarded(wb.open));
        $('find').addEventListener('change', guarded(async () => {
            const dump = $('find').files[0];
            // The same dump may be chosen again.
            $('find').value = '';
            if (dump) await wb.find(dump);
        }));
        for (const id of ['offset', 'size']) {
            $(id).addEventListener('keydown', guarded(async (event) => {
                if (event.key === 'Enter') await wb.open();
            }));
        }
        $('goto').addEventListener('keydown', guarded(async (event) => {
            if (event.key === 'Enter') await wb.goTo($('goto').value);
        }));
        $('kind').addEventListener('change', () => {
            // A map's Size is its grid unless one was typed: a Size that is
            // no number stays as typed, for Open to refuse.
            if ($('kind').value !== 'map') return;
            let size;
            try {
                size = velmor.strToInt($('size').value || '0');
            } catch {
                return;
            }
            if (size < velmor.MAP_BYTES) $('size').value = '$8C0';
        });
        $('shortest').addEventListener('change', guarded(() => wb.refresh()));
        $('tile-set').addEventListener('click', guarded(wb.pickTile));
        for (const name of velmor.TILE_FORMATS) $('tile-format').add(new Option(name, name, false, name === '4bpp-interleaved'));
        $('tile-format').addEventListener('change', guarded(() => wb.refresh()));
        $('value').addEventListener('input', guarded(() => wb.pickerShown() && wb.drawPicker()));
        // The room: the block's packed size when opened, or what the user
        // knows to be free from the Offset on, up to the next block of the
        // project or the end of the file.
        $('room').addEventListener('change', guarded(() => {
            if (!state.block) return;
            const text = $('room').value.trim();
            const limit = wb.roomLimit(state.block.offset);
            const refuse = (message) => {
                $('room').value = String(state.block.room);
                throw new Velmor.VelmorError(message);
            };
            // Emptied (on the way to another number): the room stays as it was.
            if (text === '') throw new Velmor.VelmorError(`Room is the bytes the block may take from its Offset: a number from 0 to ${limit.room}.`);
            const room = velmor.strToInt(text);
            if (room < 0 || room > limit.room) {
                refuse(limit.next
                    ? `A room of ${room} bytes reaches into block "${limit.next}", which begins ${limit.room} bytes after this one: ${limit.room} at most.`
                    : `A room of ${room} bytes reaches past the end of the file: ${limit.room} at most.`);
            }
            state.block.room = room;
            $('room').value = String(room);
            wb.showFit();
        }));
        $('show-cost').addEventListener('change', () => document.body.classList.toggle('show-cost', $('show-cost').checked));
        document.body.classList.toggle('show-cost', $('show-cost').checked);
        $('zoom').addEventListener('input', () => {
            zoomChosen = true;
            zoom($('zoom').value);
        });
        $('zoom-fit').addEventListener('click', () => {
            zoomChosen = false;
            fitZoom();
        });
        window.addEventListener('resize', () => zoomChosen || fitZoom());
        $('save-file').addEventListener('click', guarded(wb.saveFile));
        $('save-block').addEventListener('click', guarded(wb.saveBlock));
        $('save-patch').addEventListener('click', guarded(wb.savePatch));
        $('save-picture').addEventListener('click', guarded(wb.savePicture));
        $('show-tiles').addEventListener('change', guarded(() => {
            $('show-tiles').dataset.touched = 'true';
            zoom($('zoom').value);
            if (!zoomChosen) fitZoom();
            wb.refresh();
        }));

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
            await wb.takeFiles(files, true);
        }));
        // Closing the page with blocks edited and not saved asks first.
        window.addEventListener('beforeunload', (event) => {
            if (!model.editedBlocks().length) return;
            event.preventDefault();
            event.returnValue = '';
        });
        $('undo').disabled = $('redo').disabled = true;
        document.body.dataset.ready = 'true';
    }

    // For scripts and tests: the state and the last repack-and-redraw time.
    window.workbench = {
        get lastRepackMs() { return wb.model.state.lastRepackMs; },
        get block() { return wb.model.state.block; },
        get packed() { return wb.model.state.packed; },
        get project() { return wb.model.state.project; },
    };

    start().catch((error) => {
        if (wb.fail) wb.fail(error);
        else console.error(error);
    });
})();
