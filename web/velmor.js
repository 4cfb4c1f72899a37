// The VELMOR RLE CODEC core for JavaScript: the data and map codecs, the
// shortest packings and the workbench's block steps, all over Uint8Array, on
// the same C++ code as the programs (compiled to WebAssembly in
// velmor-core.js).
//
// Node:    const velmor = await require('./velmor.js').load();
// Browser: <script src="velmor-core.js"></script><script src="velmor.js"></script>
//          then const velmor = await Velmor.load();
//
// A failure throws VelmorError whose message is the window's text, for
// example "Ошибка! Попытка записи вне границы массива.".
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory(require('./velmor-core.js'));
    } else {
        root.Velmor = factory(root.createVelmorCore);
    }
})(typeof self !== 'undefined' ? self : this, function (createVelmorCore) {
    'use strict';

    const MAP_ROWS = 28;
    const MAP_COLUMNS = 40;
    const MAP_BYTES = 2 * MAP_ROWS * MAP_COLUMNS;
    const KIND = { data: 0, map: 1 };
    // How a map cell is coded in the packed stream.
    const MAP_CODE = ['literal', 'previous', 'counter'];

    class VelmorError extends Error {
        constructor(message) {
            super(message);
            this.name = 'VelmorError';
        }
    }

    function kindNumber(kind) {
        if (!(kind in KIND)) throw new TypeError(`kind must be "data" or "map", not ${JSON.stringify(kind)}`);
        return KIND[kind];
    }

    function hex(value, digits) {
        return '$' + (value >>> 0).toString(16).toUpperCase().padStart(digits, '0');
    }

    function bytesText(count) {
        return `${count} byte${count === 1 ? '' : 's'}`;
    }

    // The palette of an indexed PNG file (its PLTE chunk, R, G, B a colour),
    // or null for any other PNG: the colours a browser's decoder does not
    // give. Throws VelmorError for bytes that are not a PNG file.
    function pngPalette(png) {
        const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
        if (!(png instanceof Uint8Array) || png.length < 33 || signature.some((b, i) => png[i] !== b)) {
            throw new VelmorError('not a PNG file');
        }
        const view = new DataView(png.buffer, png.byteOffset, png.byteLength);
        const indexed = png[25] === 3; // IHDR's colour type
        for (let at = 8; at + 8 <= png.length;) {
            const length = view.getUint32(at);
            const type = String.fromCharCode(...png.subarray(at + 4, at + 8));
            if (type === 'PLTE') {
                if (at + 8 + length > png.length) break;
                return indexed ? png.slice(at + 8, at + 8 + length - (length % 3)) : null;
            }
            if (type === 'IDAT' || type === 'IEND') break;
            at += 12 + length;
        }
        return null;
    }

    function makeApi(core) {
        // Copies each argument into the module's memory (bytes or a UTF-8
        // string), calls fn with the addresses, and frees them again.
        function call(fn, args) {
            const held = [];
            try {
                const values = args.map((arg) => {
                    if (arg instanceof Uint8Array) {
                        const at = core._malloc(Math.max(arg.length, 1));
                        held.push(at);
                        core.HEAPU8.set(arg, at);
                        return at;
                    }
                    if (typeof arg === 'string') {
                        const length = core.lengthBytesUTF8(arg) + 1;
                        const at = core._malloc(length);
                        held.push(at);
                        core.stringToUTF8(arg, at, length);
                        return at;
                    }
                    return arg;
                });
                if (fn(...values) !== 0) throw new VelmorError(core.UTF8ToString(core._vw_error()));
            } finally {
                held.forEach((at) => core._free(at));
            }
        }
        function result() {
            const at = core._vw_result();
            return core.HEAPU8.slice(at, at + core._vw_result_size());
        }
        // The last step's picture: { width, height, rgba }.
        function picture() {
            const rgb = result();
            const width = core._vw_number(0), height = core._vw_number(1);
            const rgba = new Uint8ClampedArray(width * height * 4);
            for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
                rgba[j] = rgb[i];
                rgba[j + 1] = rgb[i + 1];
                rgba[j + 2] = rgb[i + 2];
                rgba[j + 3] = 255;
            }
            return { width, height, rgba };
        }
        function bytesOf(value, name) {
            if (!(value instanceof Uint8Array)) throw new TypeError(`${name} must be a Uint8Array`);
            return value;
        }

        function pack(kind, bytes, shortest) {
            bytesOf(bytes, 'bytes');
            call(core._vw_pack, [kind, bytes, bytes.length, shortest ? 1 : 0]);
            return result();
        }
        function unpack(kind, packed, size) {
            bytesOf(packed, 'packed');
            call(core._vw_unpack, [kind, packed, packed.length, Number(size)]);
            return { bytes: result(), packedSize: core._vw_number(0) };
        }

        const api = {
            MAP_ROWS,
            MAP_COLUMNS,
            MAP_BYTES,
            VelmorError,
            pngPalette,

            // Packs all of bytes into byte packets, with the window's rule.
            compressData: (bytes) => pack(KIND.data, bytes, false),
            // The same in the fewest packed bytes.
            compressDataBest: (bytes) => pack(KIND.data, bytes, true),
            // Unpacks size bytes (0 to 65535); a block that ends before them is refused.
            decompressData: (packed, size) => unpack(KIND.data, packed, size).bytes,
            // Packs a map: a grid of 28 rows by 40 big-endian words, row by row
            // (at least 2240 bytes; the bytes after the grid pack as zero words).
            compressMap: (grid) => pack(KIND.map, grid, false),
            compressMapBest: (grid) => pack(KIND.map, grid, true),
            // Unpacks a map of size bytes (2240 to 65535; 2240 by default): the
            // grid, row by row, then zeros.
            decompressMap: (packed, size = MAP_BYTES) => unpack(KIND.map, packed, size).bytes,

            // An entry's text as the window reads it: "496", "$1F0", "0x1F0", "-x10".
            strToInt(text) {
                call(core._vw_str_to_int, [String(text)]);
                return core._vw_number(0);
            },

            // The block of kind ("data" or "map") at the Offset of file, the two
            // entries given as texts, checked and unpacked as the window's
            // Decompress does: { kind, offset, size, bytes, packedSize, report }.
            readBlock(file, kind, offsetText, sizeText) {
                bytesOf(file, 'file');
                const k = kindNumber(kind);
                call(core._vw_check_entries, [k, String(offsetText), String(sizeText), file.length]);
                const offset = core._vw_number(0);
                const size = core._vw_number(1);
                const window = file.subarray(offset, offset + core._vw_number(2));
                const block = unpack(k, window, size);
                call(core._vw_report, [block.packedSize, offset]);
                const report = core.UTF8ToString(core._vw_text());
                return { kind, offset, size, bytes: block.bytes, packedSize: block.packedSize, report };
            },

            // Packs a block's bytes: the window's rule, or the shortest packing.
            packBlock: (kind, bytes, shortest = false) => pack(kindNumber(kind), bytes, shortest),

            // The code of every cell of a map grid in its packed stream
            // ("literal" 16 bits, "previous" or "counter" 2 bits), row by row,
            // and the stream's size: { codes: Uint8Array of 0, 1, 2, packedSize }.
            mapCodes(grid, shortest = false) {
                bytesOf(grid, 'grid');
                call(core._vw_code_map, [grid, grid.length, shortest ? 1 : 0]);
                return { codes: result(), packedSize: core._vw_number(0) };
            },
            MAP_CODE,

            // Refuses (VelmorError) a packed size that does not fit room bytes,
            // saying by how much and whether the shortest packing fits.
            checkFit(offset, packedSize, room, shortestSize, shortest) {
                if (packedSize <= room) return;
                let message =
                    `The new block (${bytesText(packedSize)}${shortest ? ', shortest packing' : ''}) is ` +
                    `${bytesText(packedSize - room)} longer than its room (${bytesText(room)}) at ${hex(offset, 6)}`;
                if (!shortest) {
                    if (shortestSize <= room) {
                        message += `; the shortest packing makes it ${bytesText(shortestSize)}, which fits: choose "Shortest packing"`;
                    } else if (shortestSize < packedSize) {
                        message += `; the shortest packing makes it ${bytesText(shortestSize)}, still ${bytesText(shortestSize - room)} too long`;
                    } else {
                        message += '; the shortest packing is no shorter';
                    }
                }
                throw new VelmorError(message + '.');
            },

            // A copy of file with packed written at offset; every other byte as it was.
            putBlock(file, offset, packed) {
                bytesOf(file, 'file');
                bytesOf(packed, 'packed');
                const out = new Uint8Array(Math.max(file.length, offset + packed.length));
                out.set(file);
                out.set(packed, offset);
                return out;
            },

            // A project file's text (name: how messages name the file, as
            // "game.toml") read with the command line's loader: { name, text,
            // file, folder, blocks: [{ name, kind, offset, size, room, line,
            // column, view, layout }], files }, room null where the table gives
            // none, view whether it has [block.view], layout where a map word
            // keeps its parts ({ tileBits, paletteShift, paletteBits, hflip,
            // vflip }), free the free space a build may move blocks to ([[free]]:
            // [{ offset, size, fill }], fill null where none is given), files
            // the paths of the files its views name. A refusal
            // names the file, line and column, and the block.
            loadProject(text, name = 'project.toml') {
                text = String(text);
                name = String(name);
                call(core._vw_load_project, [text, name]);
                const table = JSON.parse(core.UTF8ToString(core._vw_text()));
                return Object.freeze({ name, text, ...table });
            },

            // The project's blocks measured in file (the bytes of the file its
            // table names), as velmor-rle check measures them: per block
            // { packedSize, room, problem }, room the table's or the packed
            // size, problem '' or why the block cannot stay where it is.
            measureProject(project, file) {
                bytesOf(file, 'file');
                call(core._vw_measure_project, [project.text, project.name, file, file.length]);
                return JSON.parse(core.UTF8ToString(core._vw_text()));
            },

            // Block index of a project unpacked from file as velmor-rle extract
            // unpacks it (a map: its 2,240-byte grid): { kind, offset, size,
            // bytes, packedSize, report }.
            readProjectBlock(project, index, file) {
                bytesOf(file, 'file');
                const block = project.blocks[index];
                if (!block) throw new RangeError(`the project has no block ${index}`);
                call(core._vw_project_block, [project.text, project.name, index, file, file.length]);
                const bytes = result();
                const packedSize = core._vw_number(0);
                call(core._vw_report, [packedSize, block.offset]);
                const report = core.UTF8ToString(core._vw_text());
                return { kind: block.kind, offset: block.offset, size: block.size, bytes, packedSize, report };
            },

            // Block index of a project drawn as its view ([block.view]) says, as
            // velmor-rle render draws it, from file, with bytes as its unpacked
            // bytes (absent: unpacked from file): { width, height, rgba }.
            renderBlock(project, index, file, bytes = new Uint8Array(0)) {
                bytesOf(file, 'file');
                bytesOf(bytes, 'bytes');
                if (!project.blocks[index]) throw new RangeError(`the project has no block ${index}`);
                call(core._vw_render, [project.text, project.name, index, file, file.length, bytes, bytes.length]);
                return picture();
            },

            // Gives the module a file a project's view names (path as the view
            // names it): its bytes, or a PNG file decoded by the browser,
            // { width, height, rgba (R, G, B, A a pixel, not premultiplied),
            // palette (an indexed one's colours, pngPalette) }. Views then
            // draw with it, as velmor-rle render draws with the file.
            giveFile(path, bytes) {
                bytesOf(bytes, 'bytes');
                call(core._vw_give_file, [String(path), 0, bytes, bytes.length, 0, 0, 0, 0]);
            },
            giveImage(path, { width, height, rgba, palette = null }) {
                const pixels = new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.byteLength);
                if (pixels.length !== width * height * 4) throw new RangeError('rgba must hold width x height pixels');
                const colours = palette ? bytesOf(palette, 'palette') : new Uint8Array(0);
                call(core._vw_give_file, [String(path), 1, pixels, pixels.length, width, height, colours,
                    Math.floor(colours.length / 3)]);
            },
            // Forgets every file given.
            forgetFiles() {
                core._vw_forget_files();
            },

            // Bytes of tile graphics in format (a view's name for it, as
            // "2bpp-planar") drawn as their tiles, 16 a row, grey, as
            // velmor-rle render draws a data block: { width, height, rgba }.
            renderTiles(bytes, format = '4bpp-interleaved') {
                bytesOf(bytes, 'bytes');
                call(core._vw_render_tiles, [bytes, bytes.length, String(format)]);
                return picture();
            },
            TILE_FORMATS: ['1bpp', '2bpp-planar', '2bpp-interleaved', '4bpp-interleaved', '4bpp-linear',
                '4bpp-linear-high', '8bpp'],

            // The tile set that block index of a project draws with, 16 tiles a
            // row, with palette number palette, as render's colours: { width,
            // height, rgba, count (the tiles it holds) }.
            tileSet(project, index, file, palette = 0) {
                bytesOf(file, 'file');
                if (!project.blocks[index]) throw new RangeError(`the project has no block ${index}`);
                call(core._vw_tile_set, [project.text, project.name, index, file, file.length, palette]);
                return { ...picture(), count: core._vw_number(2) };
            },

            // The offsets of file whose blocks of kind ("data" or "map") unpack to
            // dump, as velmor-rle find finds them: { matches: [{ offset, length
            // (the bytes that agree), packedSize }] longest first, then by
            // offset; dumpLength: the most a match can agree }. partial: a part
            // of the dump is enough (minLength bytes; 64 by default, as --min).
            findBlocks(file, kind, dump, { partial = false, minLength = 0 } = {}) {
                bytesOf(file, 'file');
                bytesOf(dump, 'dump');
                call(core._vw_find, [kindNumber(kind), dump, dump.length, file, file.length, partial ? 1 : 0,
                    Number(minLength)]);
                return { matches: JSON.parse(core.UTF8ToString(core._vw_text())), dumpLength: core._vw_number(0) };
            },

            // The BPS patch that turns source into target (the command line's writer).
            bpsPatch(source, target, metadata = '') {
                call(core._vw_bps_patch, [bytesOf(source, 'source'), source.length, bytesOf(target, 'target'),
                    target.length, String(metadata)]);
                return result();
            },
        };
        return Object.freeze(api);
    }

    // Loads the WebAssembly core once; resolves to the API.
    let loading = null;
    function load() {
        if (!loading) loading = createVelmorCore().then(makeApi);
        return loading;
    }

    return { load, VelmorError, pngPalette, MAP_ROWS, MAP_COLUMNS, MAP_BYTES };
});
