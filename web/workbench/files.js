// The workbench's files: opening a block of a file, project files and their
// blocks, and saving the file, the block or a patch. Installs its functions
// on the page's context wb (see start.js).
(function () {
    'use strict';
    const Workbench = (window.Workbench = window.Workbench || {});
    const { hex, bytes } = WorkbenchModel;
    const $ = (id) => document.getElementById(id);
    // Above this a file's bytes cannot be held as one array.
    const MAX_FILE_SIZE = 0x7fffffff;

    Workbench.files = function (wb) {
        const { model, velmor } = wb;
        const { state } = model;

        // ---- Opening ---------------------------------------------------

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
            wb.closeEditor(false);
            const file = state.chosen;
            if (!file) {
                wb.say('Choose a file first (File), or drop one on the page.');
                return;
            }
            const sameFile = state.chosen === state.openedFrom && state.file;
            const content = sameFile ? state.file : await readChosen(file);
            const kind = $('kind').value;
            const block = velmor.readBlock(content, kind, $('offset').value, $('size').value);
            if (!mayLeaveFile(file)) return;
            showBlock(file, content, sameFile ? state.source : content, block, block.packedSize,
                `${file.name}: ${kind === 'map' ? 'map' : 'data'} block of ${bytes(block.size)} opened.`);
            markProjectBlock(-1);
        }

        // Whether the blocks edited in the open file may give way to file:
        // asked when some are not saved.
        function mayLeaveFile(file) {
            if (file === state.openedFrom) return true;
            const edited = model.editedBlocks();
            if (edited.length && !window.confirm(
                `${edited.length === 1 ? 'A block has' : `${edited.length} blocks have`} edits that are not saved ` +
                `in ${state.fileName}. Open ${file.name} and lose them?`)) {
                wb.say(`Nothing opened: the edits in ${state.fileName} are kept. Save file saves them.`);
                return false;
            }
            model.forgetBlocks();
            return true;
        }

        // A block's key among those kept while their file is open: the same
        // for a block picked from a project and opened with the entries.
        function keyOf(block) {
            return `${block.kind}:${block.offset}:${block.bytes.length}`;
        }

        // The most room a block at offset may have in the open file: up to the
        // next block of the project (when the file is the project's), or the
        // end of the file. { room, next: the next block's name or '' }.
        function roomLimit(offset) {
            const limit = { room: state.file.length - offset, next: '' };
            const project = state.project;
            if (project && project.file === state.openedFrom) {
                for (const other of project.table.blocks) {
                    if (other.offset > offset && other.offset - offset < limit.room) {
                        limit.room = other.offset - offset;
                        limit.next = other.name;
                    }
                }
            }
            return limit;
        }

        // Makes block (read from content, the bytes of file) the open one, with
        // room; source is the file as it was first read, where a patch starts.
        // A block opened before in this file comes back with its edits.
        function showBlock(file, content, source, block, room, text) {
            const kind = block.kind;
            const sameFile = file === state.openedFrom && state.file;
            state.source = source;
            state.openedFrom = file;
            state.fileName = file.name;
            state.file = content;
            if (sameFile && model.resume(keyOf(block))) {
                if (model.state.undo.length || !model.isUntouched(model.state.block)) text += ' Its edits are as you left them.';
                room = model.state.block.room;
            } else {
                model.setBlock({ kind, offset: block.offset, size: block.size, bytes: block.bytes, room,
                    packedSize: block.packedSize, report: block.report }, keyOf(block));
            }
            $('empty').hidden = true;
            $('map-view').hidden = kind !== 'map';
            $('data-view').hidden = kind !== 'data';
            $('show-cost').parentElement.hidden = kind !== 'map';
            $('room').value = String(room);
            // A block of the project draws with its tiles.
            const index = wb.projectIndex();
            // A data block of no project draws as tiles of the Format chosen.
            $('show-tiles').disabled = index < 0 && kind !== 'data';
            if (index >= 0 && state.project.table.blocks[index].view && !$('show-tiles').dataset.touched) {
                $('show-tiles').checked = true;
            }
            wb.fitZoom();
            wb.refresh();
            wb.say(`${text}\n${block.report}`);
            (kind === 'map' ? $('map') : $('data')).focus({ preventScroll: true });
        }

        // ---- Projects ---------------------------------------------------

        function isProjectFile(file) {
            return /\.toml$/i.test(file.name);
        }

        // Reads a project file's table with the command line's loader. A refused
        // table leaves the project and the block that were open as they were.
        async function loadProject(file) {
            const text = new TextDecoder().decode(await readChosen(file));
            const table = velmor.loadProject(text, file.name);
            state.project = { table, file: null, content: null, measured: null, current: -1, given: new Set() };
            velmor.forgetFiles();
            state.givenSerial = (state.givenSerial || 0) + 1;
            showProject();
            wb.say(`${file.name}: a project of ${table.blocks.length} block${table.blocks.length === 1 ? '' : 's'}. ` +
                `Its blocks are in "${table.file}": choose that file now (File), or drop it on the page.` +
                (table.files.length ? ` Its views draw with ${table.files.join(', ')}: choose or drop ${table.files.length === 1 ? 'it' : 'them'} too.` : ''));
        }

        // The files among list that the project's views name (by their
        // names: a page cannot read paths), given to the core: a PNG file
        // decoded by the browser, any other as its bytes. Returns those taken.
        async function giveViewFiles(list) {
            const project = state.project;
            const taken = [];
            for (const path of project.table.files) {
                const file = list.find((f) => f.name === path.split('/').pop());
                if (!file) continue;
                const content = await readChosen(file);
                if (/\.png$/i.test(path)) velmor.giveImage(path, await decodePng(file, content));
                else velmor.giveFile(path, content);
                project.given.add(path);
                taken.push(file);
            }
            if (taken.length) state.givenSerial = (state.givenSerial || 0) + 1;
            return taken;
        }

        // A PNG file's pixels as the browser decodes them, with no colour
        // profile or gamma applied and alpha not premultiplied, and an
        // indexed one's palette.
        async function decodePng(file, content) {
            let palette;
            try {
                palette = velmor.pngPalette(content);
            } catch (error) {
                throw new Velmor.VelmorError(`${file.name}: ${error.message}.`);
            }
            let bitmap;
            try {
                bitmap = await createImageBitmap(new Blob([content], { type: 'image/png' }),
                    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
            } catch (error) {
                throw new Velmor.VelmorError(`${file.name}: the browser cannot read this PNG file.`);
            }
            const canvas = document.createElement('canvas');
            canvas.width = bitmap.width;
            canvas.height = bitmap.height;
            const context = canvas.getContext('2d', { willReadFrequently: true });
            context.drawImage(bitmap, 0, 0);
            bitmap.close();
            const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
            return { width: canvas.width, height: canvas.height, rgba: data, palette };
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
            wb.say(`${file.name}: ${bytes(content.length)}, the file of ${project.table.name}` +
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
                name.addEventListener('click', wb.guarded(() => openProjectBlock(index)));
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
            showStrip();
            markProjectBlock(project.current);
        }

        // The file at a glance: a mark for each block where it lies, as wide
        // as its room (a click opens the block), and the free space a build
        // may move blocks to.
        function showStrip() {
            const project = state.project;
            const strip = $('strip');
            strip.replaceChildren();
            strip.hidden = !project.measured;
            if (!project.measured) return;
            const size = Math.max(project.content.length, 1);
            for (const range of project.table.free) {
                const mark = document.createElement('span');
                mark.className = 'free';
                mark.style.left = `${(100 * Math.min(range.offset, size)) / size}%`;
                mark.style.width = `${(100 * Math.max(0, Math.min(range.size, size - range.offset))) / size}%`;
                const text = `free space, $${hex(range.offset, 6)}, ${bytes(range.size)}` +
                    (range.fill === null ? '' : `, filled with $${hex(range.fill, 2)}`);
                mark.setAttribute('role', 'img');
                mark.setAttribute('aria-label', text);
                mark.title = text[0].toUpperCase() + text.slice(1);
                strip.append(mark);
            }
            project.table.blocks.forEach((block, index) => {
                const m = project.measured[index];
                const mark = document.createElement('button');
                mark.type = 'button';
                mark.style.left = `${(100 * block.offset) / size}%`;
                mark.style.width = `${(100 * Math.max(m.room, m.packedSize || 0)) / size}%`;
                mark.textContent = '';
                mark.setAttribute('aria-label', `${block.name}, $${hex(block.offset, 6)}, room ${bytes(m.room)}`);
                mark.title = `${block.name}: $${hex(block.offset, 6)}, room ${bytes(m.room)}` + (m.problem ? ` (${m.problem})` : '');
                if (m.problem) mark.className = 'problem';
                mark.disabled = !!m.problem;
                mark.addEventListener('click', wb.guarded(() => openProjectBlock(index)));
                strip.append(mark);
            });
        }

        // Go to: the project's block whose room holds the offset opens; any
        // other offset goes to the Offset entry.
        async function goTo(text) {
            const offset = velmor.strToInt(text.trim());
            const project = state.project;
            if (project && project.measured) {
                const index = project.table.blocks.findIndex((block, i) => offset >= block.offset &&
                    offset < block.offset + Math.max(project.measured[i].room, project.measured[i].packedSize || 0));
                if (index >= 0) {
                    openProjectBlock(index);
                    return;
                }
            }
            $('offset').value = `$${hex(offset, 1)}`;
            wb.say(`$${hex(offset, 6)} lies in no block of a project: it is in Offset; Open opens the block there.`);
            $('open').focus();
        }

        // ---- Find: the blocks of the open file that unpack to a dump -------

        // The most matches listed; the head says how many there are.
        const MATCHES_SHOWN = 200;

        // Searches the open file (or the one chosen) for blocks of the Kind
        // chosen that unpack to dumpFile's bytes, as velmor-rle find does, and
        // lists them, longest first; each one opens as a block.
        async function find(dumpFile) {
            const file = state.file && state.openedFrom ? state.openedFrom : state.chosen;
            if (!file) {
                wb.say('Choose the file to search first (File), then the dump (Find).');
                return;
            }
            const content = file === state.openedFrom && state.file ? state.file : await readChosen(file);
            const dump = await readChosen(dumpFile);
            const kind = $('kind').value;
            const { matches, dumpLength } = velmor.findBlocks(content, kind, dump, { partial: $('find-partial').checked });
            state.found = { file, kind, matches };
            $('found').hidden = false;
            const what = kind === 'map' ? 'map' : 'data';
            $('found-head').textContent = matches.length
                ? `${matches.length === 1 ? 'One block' : `${matches.length.toLocaleString('en')} blocks`} of ${file.name} ` +
                  `unpack${matches.length === 1 ? 's' : ''} to ${dumpFile.name} (${what}, ${bytes(dumpLength)} to match)` +
                  (matches.length > MATCHES_SHOWN ? `; the longest ${MATCHES_SHOWN} are listed` : '') + '. Open one by its offset.'
                : `No ${what} block of ${file.name} unpacks to ${dumpFile.name}.`;
            const body = $('matches').tBodies[0];
            body.replaceChildren();
            matches.slice(0, MATCHES_SHOWN).forEach((match) => {
                const row = body.insertRow();
                const open = row.insertCell().appendChild(document.createElement('button'));
                open.type = 'button';
                open.textContent = `$${hex(match.offset, 6)}`;
                open.title = `Open the ${what} block at $${hex(match.offset, 6)}`;
                open.addEventListener('click', wb.guarded(() => openMatch(match)));
                row.insertCell().textContent = `$${hex(match.offset, 6)} - $${hex(match.offset + match.packedSize - 1, 6)}`;
                row.insertCell().textContent = String(match.packedSize);
                row.insertCell().textContent = `${match.length} of ${dumpLength}`;
            });
            wb.say($('found-head').textContent);
            const first = body.querySelector('button');
            if (first) first.focus();
        }

        // Opens a match as a block: the project's block at its offset where
        // there is one, else with the entries (a data block as long as the
        // match).
        async function openMatch(match) {
            const { file, kind } = state.found;
            const project = state.project;
            if (project && project.file === file && project.measured) {
                const index = project.table.blocks.findIndex((b) => b.kind === kind && b.offset === match.offset);
                if (index >= 0 && !project.measured[index].problem) {
                    openProjectBlock(index);
                    return;
                }
            }
            $('kind').value = kind;
            $('offset').value = `$${hex(match.offset, 1)}`;
            $('size').value = `$${hex(kind === 'map' ? velmor.MAP_BYTES : match.length, 1)}`;
            state.chosen = file;
            await open();
        }

        function markProjectBlock(index) {
            if (!state.project) return;
            state.project.current = index;
            [...$('strip').querySelectorAll('button')].forEach((mark, i) => {
                if (i === index) mark.setAttribute('aria-current', 'true');
                else mark.removeAttribute('aria-current');
            });
            [...$('blocks').tBodies[0].rows].forEach((row, i) => {
                if (i === index) row.setAttribute('aria-current', 'true');
                else row.removeAttribute('aria-current');
            });
        }

        // Opens block index of the project as the entries would open it, with the
        // room of the table (its room, or its packed size in the file as given).
        // Blocks saved into the file before are read from the saved file.
        function openProjectBlock(index) {
            wb.closeEditor(false);
            const project = state.project;
            const m = project.measured[index];
            if (m.problem) throw new Velmor.VelmorError(/[.]$/.test(m.problem) ? m.problem : m.problem + '.');
            const sameFile = state.openedFrom === project.file && state.file;
            const content = sameFile ? state.file : project.content;
            const block = velmor.readProjectBlock(project.table, index, content);
            const entry = project.table.blocks[index];
            if (!mayLeaveFile(project.file)) return;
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
            if (table) await loadProject(table);
            let rest = list.filter((file) => !isProjectFile(file));
            if (state.project && state.project.table.files.length) {
                const given = await giveViewFiles(rest);
                rest = rest.filter((file) => !given.includes(file));
                if (given.length) {
                    wb.say(`${given.map((f) => f.name).join(', ')}: for the views of ${state.project.table.name}.`);
                    if (state.block) wb.refresh();
                }
            }
            // The project's file by its name where several are left.
            const named = state.project && state.project.table.file.split('/').pop();
            const other = rest.find((file) => file.name === named) || rest[0];
            if (!other) return;
            if (state.project && !state.project.file) {
                await takeProjectFile(other);
            } else {
                chooseFile(other);
                if (dropped) await open();
            }
        }

        // ---- Saving ---------------------------------------------------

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

        // The file with every edited block packed and put back, refused when
        // one does not fit; an untouched block keeps its bytes. { content,
        // saved: [block, packed size] of each block put back }.
        function fileWithBlocks() {
            const shortest = wb.shortestChosen();
            let content = state.file;
            const saved = [];
            for (const block of model.editedBlocks()) {
                const packed = velmor.packBlock(block.kind, block.bytes, shortest);
                const shortestSize = shortest ? packed.length : velmor.packBlock(block.kind, block.bytes, true).length;
                velmor.checkFit(block.offset, packed.length, block.room, shortestSize, shortest);
                content = velmor.putBlock(content, block.offset, packed);
                saved.push([block, packed.length]);
            }
            return { content, saved };
        }

        async function saveFile() {
            if (!requireBlock()) return;
            const { content, saved } = fileWithBlocks();
            if (!(await saveBytes(content, state.fileName))) return;
            state.file = content;
            for (const [block, packedSize] of saved) model.markSaved(block, packedSize);
            wb.refresh();
            const block = state.block;
            const own = saved.find(([b]) => b === block);
            const others = saved.length - (own ? 1 : 0);
            wb.say(`Saved ${state.fileName}: ` + (own
                ? `the block at $${hex(block.offset, 6)} is ${bytes(own[1])} in a room of ${bytes(block.room)}`
                : `the block at $${hex(block.offset, 6)} is as it was`) +
                (others ? `; ${others} other edited block${others === 1 ? '' : 's'} put back too.` : '.'));
        }
        async function saveBlock() {
            if (!requireBlock()) return;
            const name = `${baseName()}-${hex(state.block.offset, 6)}.bin`;
            if (await saveBytes(state.block.bytes.slice(), name)) wb.say(`Saved ${name}: the unpacked block, ${bytes(state.block.bytes.length)}.`);
        }
        async function savePatch() {
            if (!requireBlock()) return;
            const { content } = fileWithBlocks();
            const patch = velmor.bpsPatch(state.source, content, '');
            const name = `${baseName()}.bps`;
            if (await saveBytes(patch, name)) wb.say(`Saved ${name}: a BPS patch of ${bytes(patch.length)} from the file as opened.`);
        }
        // The picture of the block with its tiles, as a PNG file.
        async function savePicture() {
            if (!requireBlock()) return;
            if (!wb.tilesShown()) {
                wb.say('Save picture draws the block with its tiles: tick Tiles (a map of a project, or a data block).');
                return;
            }
            const canvas = state.block.kind === 'map' ? $('map-tiles') : $('data-tiles');
            const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
            const index = wb.projectIndex();
            const name = index >= 0 ? `${state.project.table.blocks[index].name}.png` : `${baseName()}-${hex(state.block.offset, 6)}.png`;
            const png = new Uint8Array(await blob.arrayBuffer());
            if (await saveBytes(png, name)) wb.say(`Saved ${name}: ${canvas.width} x ${canvas.height} pixels.`);
        }
        function requireBlock() {
            if (!state.block) wb.say('Open a block first.');
            return !!state.block;
        }

        function chooseFile(file) {
            state.chosen = file;
            wb.say(`${file.name}: ${bytes(file.size)}. Set Kind, Offset and Size, then Open.`);
        }

        Object.assign(wb, { open, takeFiles, saveFile, saveBlock, savePatch, savePicture, roomLimit, goTo, find });
    };
})();
