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

    async function start() {
        const velmor = await Velmor.load();
        wb.velmor = velmor;
        wb.model = WorkbenchModel.createModel(velmor);
        Workbench.views(wb);
        Workbench.input(wb);
        Workbench.files(wb);
        const { model, guarded } = wb;
        const { state } = model;

        wb.mapView.build();
        wb.dataView.build();
        wb.wireInput();
        $('file').addEventListener('change', guarded(async () => {
            if ($('file').files.length) await wb.takeFiles($('file').files, false);
        }));
        $('open').addEventListener('click', guarded(wb.open));
        for (const id of ['offset', 'size']) {
            $(id).addEventListener('keydown', guarded(async (event) => {
                if (event.key === 'Enter') await wb.open();
            }));
        }
        $('kind').addEventListener('change', () => {
            // A map's Size is its grid unless one was typed.
            if ($('kind').value === 'map' && velmor.strToInt($('size').value || '0') < velmor.MAP_BYTES) $('size').value = '$8C0';
        });
        $('shortest').addEventListener('change', guarded(() => wb.refresh()));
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
            wb.showFit();
        }));
        $('show-cost').addEventListener('change', () => document.body.classList.toggle('show-cost', $('show-cost').checked));
        document.body.classList.toggle('show-cost', $('show-cost').checked);
        $('zoom').addEventListener('input', () => {
            const scale = $('zoom').value / 100;
            const root = document.documentElement.style;
            root.setProperty('--cell-width', `${38 * scale}px`);
            root.setProperty('--cell-height', `${20 * scale}px`);
            root.setProperty('--cell-font', `${11 * scale}px`);
            if (state.block && state.block.kind === 'data') wb.refresh();
        });
        $('save-file').addEventListener('click', guarded(wb.saveFile));
        $('save-block').addEventListener('click', guarded(wb.saveBlock));
        $('save-patch').addEventListener('click', guarded(wb.savePatch));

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
