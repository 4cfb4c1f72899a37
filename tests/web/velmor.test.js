// The JavaScript module against the C++ build: every packing and unpacking
// gives the bytes that velmor-rle gives for the same input, and every refusal
// the window's message.
//
//   VELMOR_WORKBENCH=build/web/workbench VELMOR_RLE=build/test/src/cli/velmor-rle node --test tests/web/
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const workbench = path.resolve(process.env.VELMOR_WORKBENCH || path.join(root, 'build/web/workbench'));
const tool = path.resolve(process.env.VELMOR_RLE || path.join(root, 'build/test/src/cli/velmor-rle'));
const { load, VelmorError } = require(path.join(workbench, 'velmor.js'));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velmor-js-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// Runs velmor-rle on input bytes and returns the bytes it writes.
let runs = 0;
function cli(args, input) {
    const n = ++runs;
    const inFile = path.join(scratch, `in${n}`);
    const outFile = path.join(scratch, `out${n}`);
    fs.writeFileSync(inFile, input);
    execFileSync(tool, [...args, inFile, outFile]);
    return new Uint8Array(fs.readFileSync(outFile));
}

// A seeded generator, so that a failure can be run again.
function random(seed) {
    let x = seed >>> 0 || 1;
    return () => {
        x ^= x << 13;
        x ^= x >>> 17;
        x ^= x << 5;
        return (x >>> 0) / 4294967296;
    };
}
function bytesOf(length, fill) {
    const out = new Uint8Array(length);
    for (let i = 0; i < length; ++i) out[i] = fill(i);
    return out;
}

// Data inputs of the shapes the packer tells apart.
const rnd = random(7);
const dataInputs = {
    'one byte': Uint8Array.of(42),
    'a run of 129 (the shortest packing uses header 80)': new Uint8Array(129).fill(9),
    'literals and runs': bytesOf(3000, (i) => (i % 300 < 120 ? i & 0xff : (i >> 5) & 3)),
    'random bytes': bytesOf(5000, () => Math.floor(rnd() * 256)),
    'pairs of equal bytes': bytesOf(700, (i) => (i >> 1) & 0xff),
};

// Grids (row order) of the shapes the map packer tells apart, and one longer
// than the grid: its bytes after the grid pack as zero words.
const grids = {
    zeros: new Uint8Array(2240),
    'counter, repeats and literals': bytesOf(2240, (i) => (i % 2 ? ((i >> 1) % 40 < 20 ? (i >> 1) % 7 : 0x21) : 0)),
    'random words with bit 15': bytesOf(2240, () => Math.floor(rnd() * 256)),
    'a longer map file': bytesOf(2400, (i) => (i >= 2240 ? 0xaa : (i * 7) & 0x7f)),
};

test('data: the packings and unpacking match velmor-rle', async (t) => {
    const v = await load();
    for (const [name, input] of Object.entries(dataInputs)) {
        await t.test(name, () => {
            const packed = v.compressData(input);
            assert.deepEqual(packed, cli(['compress'], input));
            const best = v.compressDataBest(input);
            assert.deepEqual(best, cli(['compress', '--best'], input));
            assert.ok(best.length <= packed.length);
            assert.deepEqual(v.decompressData(packed, input.length), input);
            assert.deepEqual(v.decompressData(best, input.length), input);
            assert.deepEqual(v.decompressData(packed, input.length),
                cli(['decompress', '--size', String(input.length)], packed));
        });
    }
});

test('map: the packings and unpacking match velmor-rle', async (t) => {
    const v = await load();
    for (const [name, grid] of Object.entries(grids)) {
        await t.test(name, () => {
            const packed = v.compressMap(grid);
            assert.deepEqual(packed, cli(['compress', '--map'], grid));
            assert.deepEqual(v.compressMapBest(grid), cli(['compress', '--map', '--best'], grid));
            const size = grid.length;
            assert.deepEqual(v.decompressMap(packed, size), cli(['decompress', '--map', '--size', String(size)], packed));
            // What comes back: the grid with bit 15 of every word cleared.
            const back = v.decompressMap(packed);
            assert.equal(back.length, 2240);
            for (let i = 0; i < 2240; ++i) assert.equal(back[i], i % 2 ? grid[i] : grid[i] & 0x7f);
        });
    }
});

test('refusals carry the window messages', async () => {
    const v = await load();
    const packed = v.compressData(dataInputs['literals and runs']);
    const overrun = 'Ошибка! Попытка записи вне границы массива.';
    const cases = [
        ['data block cut short', () => v.decompressData(packed.subarray(0, 100), 3000), overrun],
        ['map block cut short', () => v.decompressMap(v.compressMap(grids.zeros).subarray(0, 10)), overrun],
        ['map size below the grid', () => v.decompressMap(packed, 100), 'Размер карты должен быть не меньше 2240 байт.'],
        ['size above 65535', () => v.decompressData(packed, 65536), 'Range check error.'],
        ['negative size', () => v.decompressData(packed, -1), 'Range check error.'],
        ['map file shorter than the grid', () => v.compressMap(new Uint8Array(2239)), 'Файл карты должен содержать не меньше 2240 байт.'],
        ['entry with a space after', () => v.strToInt('496 '), "'496 ' is not a valid integer value."],
        ['nine hex digits', () => v.strToInt('$123456789'), "'$123456789' is not a valid integer value."],
    ];
    for (const [name, action, message] of cases) {
        assert.throws(action, (error) => error instanceof VelmorError && error.message === message, name);
    }
});

test('entry numbers read as the window reads them', async () => {
    const v = await load();
    const cases = { '496': 496, '$1F0': 496, '0x1F0': 496, 'x1f0': 496, 'X1F0': 496, '  -$10': -16, '+7': 7,
        '$FFFFFFFF': -1, '-2147483648': -2147483648 };
    for (const [text, value] of Object.entries(cases)) assert.equal(v.strToInt(text), value, text);
});

test('readBlock: the block at an offset, its room and the report as the command line gives them', async () => {
    const v = await load();
    const grid = grids['counter, repeats and literals'];
    const packed = v.compressMap(grid);
    const file = new Uint8Array(300 + packed.length + 50).fill(0xee);
    file.set(packed, 300);
    const block = v.readBlock(file, 'map', '$12C', '0x8C0');
    assert.equal(block.offset, 300);
    assert.equal(block.packedSize, packed.length);
    assert.deepEqual(block.bytes, grid);
    const report = execFileSync(tool, ['decompress', '--map', '--offset', '300', writeScratch(file)]).toString();
    assert.equal(block.report + '\n', report.replace(/\r\n$/, '\n'));
});

test('readBlock refuses as the window does, the Offset first', async () => {
    const v = await load();
    const file = v.compressData(new Uint8Array(20000).fill(1));
    const cases = [
        [['data', 'zz', 'yy'], "'zz' is not a valid integer value."],
        [['data', '0', 'yy'], "'yy' is not a valid integer value."],
        [['data', String(file.length + 1), '1'], 'Range check error.'],
        [['data', '-1', '1'], 'Range check error.'],
        [['map', '0', '$8BF'], 'Размер карты должен быть не меньше 2240 байт.'],
        [['data', '0', '65536'], 'Range check error.'],
        [['data', String(file.length - 1), '20000'], 'Ошибка! Попытка записи вне границы массива.'],
    ];
    for (const [args, message] of cases) {
        assert.throws(() => v.readBlock(file, ...args), { message }, args.join(' '));
    }
    // At the end of the file an empty block is read; the read window holds
    // 16383 bytes, so a block that reaches past it is cut short.
    assert.equal(v.readBlock(file, 'data', String(file.length), '0').bytes.length, 0);
    const long = bytesOf(20000, () => Math.floor(rnd() * 256));
    assert.throws(() => v.readBlock(v.compressData(long), 'data', '0', '20000'), { message: 'Ошибка! Попытка записи вне границы массива.' });
});

function writeScratch(bytes) {
    const file = path.join(scratch, `file${++runs}`);
    fs.writeFileSync(file, bytes);
    return file;
}

test('mapCodes: the code of every cell, read from the packed stream', async () => {
    const v = await load();
    // All zeros: the first word is the counter (0), every later one repeats it.
    const zeros = v.mapCodes(grids.zeros);
    assert.equal(zeros.codes[0], 2);
    assert.ok(zeros.codes.subarray(1).every((code) => code === 1));
    // A column that counts 0, 1, 2, ... then a literal: codes go down the
    // columns, so the cell below is the next word.
    const grid = new Uint8Array(2240);
    for (let r = 0; r < 28; ++r) grid[2 * (r * 40) + 1] = r;
    grid[2 * 40 * 27 + 2] = 0x12; // row 27, column 1 ... its word is 0x1200
    const coded = v.mapCodes(grid);
    for (let r = 0; r < 28; ++r) assert.equal(coded.codes[r * 40], 2, `row ${r}`);
    assert.equal(coded.codes[27 * 40 + 1], 0);
    for (const [name, g] of Object.entries(grids)) {
        for (const shortest of [false, true]) {
            const { codes, packedSize } = v.mapCodes(g, shortest);
            const bits = codes.reduce((sum, code) => sum + (code === 0 ? 16 : 2), 0);
            // A longer map's words after the grid are coded after the grid's.
            if (g.length === 2240) assert.equal(packedSize, Math.ceil(bits / 8), name);
            else assert.ok(packedSize >= Math.ceil(bits / 8), name);
            assert.equal(packedSize, (shortest ? v.compressMapBest(g) : v.compressMap(g)).length, name);
        }
    }
});

test('checkFit says by how much a block is over and whether the shortest packing fits', async () => {
    const v = await load();
    assert.doesNotThrow(() => v.checkFit(0, 100, 100, 90, false));
    const cases = [
        [[0x200, 101, 100, 99, false],
            'The new block (101 bytes) is 1 byte longer than its room (100 bytes) at $000200; the shortest packing makes it 99 bytes, which fits: choose "Shortest packing".'],
        [[0x200, 105, 100, 102, false],
            'The new block (105 bytes) is 5 bytes longer than its room (100 bytes) at $000200; the shortest packing makes it 102 bytes, still 2 bytes too long.'],
        [[0, 105, 100, 105, false],
            'The new block (105 bytes) is 5 bytes longer than its room (100 bytes) at $000000; the shortest packing is no shorter.'],
        [[0, 102, 100, 102, true],
            'The new block (102 bytes, shortest packing) is 2 bytes longer than its room (100 bytes) at $000000.'],
    ];
    for (const [args, message] of cases) assert.throws(() => v.checkFit(...args), { message });
});

test('putBlock writes the block over the old one and keeps every other byte', async () => {
    const v = await load();
    const file = bytesOf(50, (i) => i);
    const out = v.putBlock(file, 10, Uint8Array.of(0xa0, 0xa1));
    assert.deepEqual(out, bytesOf(50, (i) => (i === 10 ? 0xa0 : i === 11 ? 0xa1 : i)));
    assert.deepEqual(file, bytesOf(50, (i) => i));
});

test('arguments that are not Uint8Array are refused', async () => {
    const v = await load();
    assert.throws(() => v.compressData([1, 2, 3]), TypeError);
    assert.throws(() => v.readBlock(new Uint8Array(4), 'tiles', '0', '1'), TypeError);
});

test('bpsPatch: the patch writer with the page\'s own CRC-32, applied by the independent patcher', async (t) => {
    const v = await load();
    const applier = path.join(root, 'tests/tools/apply_patch.py');
    const big = bytesOf(100000, () => Math.floor(rnd() * 256));
    const changed = big.slice();
    changed.set(bytesOf(700, (i) => i & 0xff), 40000);
    const cases = {
        'the same file': [big, big],
        'a block changed in the middle': [big, changed],
        'a longer target': [big.subarray(0, 5000), big.subarray(0, 9000)],
        'a shorter target': [big.subarray(0, 9000), changed.subarray(0, 300)],
        'from nothing': [new Uint8Array(0), big.subarray(0, 1000)],
    };
    for (const [name, [source, target]] of Object.entries(cases)) {
        await t.test(name, () => {
            const patch = v.bpsPatch(source, target, 'velmor workbench');
            const patchFile = writeScratch(patch);
            const sourceFile = writeScratch(source);
            const outFile = path.join(scratch, `applied${++runs}`);
            // The patcher checks the sizes and all three CRC-32s against Python's zlib.
            execFileSync('/usr/bin/python3', [applier, patchFile, sourceFile, outFile]);
            assert.deepEqual(new Uint8Array(fs.readFileSync(outFile)), target);
        });
    }
});

test('projects: the table, the measures and the blocks that velmor-rle extract and check give', async () => {
    const v = await load();
    const folder = fs.mkdtempSync(path.join(scratch, 'project-'));
    const grid = bytesOf(v.MAP_BYTES, (i) => (i % 2 ? (i * 7) % 13 : (i >> 7) & 3));
    const data = bytesOf(300, (i) => (i % 7 < 3 ? 0x41 : i & 0xff));
    const game = new Uint8Array(0x1400).fill(0x5a);
    const mapPacked = cli(['compress', '--map'], grid);
    game.set(mapPacked, 0x100);
    game.set(cli(['compress'], data), 0x1000);
    fs.writeFileSync(path.join(folder, 'game.dat'), game);
    const text = 'file = "game.dat"\n\n[[block]]\nname = "text"\noffset = "$1000"\nsize = 300\n\n' +
        `[[block]]\nname = "level"\nkind = "map"\noffset = 0x100\nroom = ${mapPacked.length + 40}\n`;
    const tomlFile = path.join(folder, 'game.toml');
    fs.writeFileSync(tomlFile, text);

    const project = v.loadProject(text, 'game.toml');
    assert.equal(project.file, 'game.dat');
    assert.equal(project.folder, 'blocks');
    assert.deepEqual(project.blocks.map((b) => [b.name, b.kind, b.offset, b.size, b.room, b.line]),
        [['text', 'data', 0x1000, 300, null, 3], ['level', 'map', 0x100, v.MAP_BYTES, mapPacked.length + 40, 8]]);

    execFileSync(tool, ['extract', tomlFile]);
    const report = JSON.parse(execFileSync(tool, ['check', tomlFile, '--format=json']).toString());
    const measured = v.measureProject(project, game);
    assert.deepEqual(measured.map((m) => [m.packedSize, m.room, m.problem]),
        report.blocks.map((b) => [b.packed_size, b.room, '']));
    project.blocks.forEach((block, i) => {
        const read = v.readProjectBlock(project, i, game);
        assert.deepEqual(read.bytes, new Uint8Array(fs.readFileSync(path.join(folder, 'blocks', `${block.name}.bin`))));
        assert.equal(read.packedSize, measured[i].packedSize);
    });

    // Refusals: the loader's own, naming the file, line, column and block.
    const bad = text.replace('kind = "map"', 'kind = "tiles"');
    fs.writeFileSync(tomlFile, bad);
    let expected = '';
    try {
        execFileSync(tool, ['check', 'game.toml'], { stdio: 'pipe', cwd: folder });
    } catch (error) {
        expected = error.stderr.toString().trim().replace(/^velmor-rle: /, '');
    }
    assert.match(expected, /^game\.toml:10:8: block "level"/);
    assert.throws(() => v.loadProject(bad, 'game.toml'), { name: 'VelmorError', message: expected });
    // A block the file cannot hold is a problem of its own in the list.
    const short = v.measureProject(project, game.subarray(0, 0x1002));
    assert.match(short[0].problem, /^game\.toml:3:1: block "text": the packed bytes at its offset end before/);
    assert.equal(short[1].problem, '');
});

test('findBlocks: the offsets velmor-rle find gives, whole and partial dumps, and its refusals', async () => {
    const v = await load();
    const grid = bytesOf(v.MAP_BYTES, (i) => (i % 2 ? (i * 5) % 11 : (i >> 8) & 1));
    const data = bytesOf(500, (i) => (i % 9 < 4 ? 0x20 : (i * 3) & 0xff));
    const file = new Uint8Array(0x3000).fill(0xff);
    file.set(cli(['compress', '--map'], grid), 0x300);
    file.set(cli(['compress'], data), 0x1100);
    file.set(cli(['compress'], data.subarray(0, 200)), 0x2400);
    const fileName = writeScratch(file);
    const find = (kind, dump, options = []) => {
        const expected = JSON.parse(execFileSync(tool,
            ['find', `--${kind}`, writeScratch(dump), ...options, '--format=json', fileName]).toString());
        return expected.map((m) => ({ offset: m.offset, length: m.matched, packedSize: m.packed_size }));
    };
    for (const [name, kind, dump, options, partial] of [
        ['a whole map', 'map', grid, [], {}],
        ['a data dump: the block at $1100', 'data', data, [], {}],
        ['a shorter data dump: both blocks, longest first', 'data', data.subarray(0, 150), [], {}],
        ['a longer dump, partial', 'data', bytesOf(700, (i) => (i < 500 ? data[i] : 1)), ['--partial'], { partial: true }],
        ['a partial dump with a least length', 'data', data, ['--partial', '--min', '180'], { partial: true, minLength: 180 }],
    ]) {
        const found = v.findBlocks(file, kind, dump, partial);
        assert.deepEqual(found.matches, find(kind, dump, options), name);
    }
    assert.deepEqual(v.findBlocks(file, 'data', data).matches.map((m) => m.offset), [0x1100]);
    assert.equal(v.findBlocks(file, 'map', grid).dumpLength, v.MAP_BYTES);
    // The command line's refusal, word for word.
    let expected = '';
    try {
        execFileSync(tool, ['find', '--data', writeScratch(new Uint8Array(0)), fileName], { stdio: 'pipe' });
    } catch (error) {
        expected = error.stderr.toString().trim().replace(/^velmor-rle: /, '');
    }
    assert.ok(expected);
    assert.throws(() => v.findBlocks(file, 'data', new Uint8Array(0)), { name: 'VelmorError', message: expected });
});

test('pngPalette: an indexed PNG file\'s colours, none for others; given pictures draw as the view says', async () => {
    const v = await load();
    const zlib = require('node:zlib');
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc = (bytes) => (bytes.reduce((c, b) => crcTable[(c ^ b) & 0xff] ^ (c >>> 8), 0xffffffff) ^ 0xffffffff) >>> 0;
    const chunk = (type, body) => {
        const out = Buffer.alloc(12 + body.length);
        out.writeUInt32BE(body.length, 0);
        out.write(type, 4, 'latin1');
        Buffer.from(body).copy(out, 8);
        out.writeUInt32BE(crc(out.subarray(4, 8 + body.length)), 8 + body.length);
        return out;
    };
    const png = (colourType, chunks) => {
        const header = Buffer.alloc(13);
        header.writeUInt32BE(8, 0);
        header.writeUInt32BE(8, 4);
        header[8] = 8;
        header[9] = colourType;
        const rows = Buffer.alloc(8 * (1 + 8 * (colourType === 2 ? 3 : 1)));
        return new Uint8Array(Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
            chunk('IHDR', header), ...chunks, chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', [])]));
    };
    const colours = [10, 20, 30, 40, 50, 60, 70, 80, 90, 100];
    assert.deepEqual(v.pngPalette(png(3, [chunk('PLTE', colours.slice(0, 9)), chunk('tRNS', [0])])),
        new Uint8Array(colours.slice(0, 9)));
    // A true-colour file's suggested palette is no palette of its pixels.
    assert.equal(v.pngPalette(png(2, [chunk('PLTE', colours.slice(0, 9))])), null);
    assert.equal(v.pngPalette(png(0, [])), null);
    assert.throws(() => v.pngPalette(new Uint8Array(40)), { name: 'VelmorError', message: 'not a PNG file' });

    // Two tiles of a grey picture, 16 x 8, given under the view's path.
    const text = 'file = "game.dat"\n[[block]]\nname = "level"\nkind = "map"\noffset = 0\n' +
        '[block.view]\ntiles = { file = "gfx/tiles.png" }\nformat = "2bpp-planar"\n\n[[free]]\noffset = "$9000"\nsize = 16\n';
    const grid = new Uint8Array(v.MAP_BYTES);
    grid[3] = 1; // cell 1: tile 1
    const project = v.loadProject(text, 'game.toml');
    assert.deepEqual(project.files, ['gfx/tiles.png']);
    assert.deepEqual(project.free, [{ offset: 0x9000, size: 16, fill: null }]);
    assert.deepEqual(project.blocks[0].layout, { tileBits: 10, paletteShift: 10, paletteBits: 3, hflip: 14, vflip: 15 });
    const game = v.compressMap(grid);
    assert.throws(() => v.renderBlock(project, 0, game), { name: 'VelmorError', message: /"gfx\/tiles.png" is not given/ });
    const rgba = new Uint8Array(16 * 8 * 4).map((_, i) => (i % 4 === 3 ? 255 : Math.floor(i / 4) % 16 < 8 ? 0 : 170));
    v.giveImage('gfx/tiles.png', { width: 16, height: 8, rgba, palette: null });
    assert.equal(v.tileSet(project, 0, game).count, 2);
    const picture = v.renderBlock(project, 0, game);
    assert.deepEqual([...picture.rgba.subarray(0, 4)], [0, 0, 0, 255]);
    assert.deepEqual([...picture.rgba.subarray(8 * 4, 8 * 4 + 4)], [170, 170, 170, 255]); // tile 1: grey level 2
    v.forgetFiles();
    assert.throws(() => v.renderBlock(project, 0, game), { name: 'VelmorError' });
});

test('renderTiles: a data block\'s bytes as tiles of a format, as a project draws the block', async () => {
    const v = await load();
    const bytes = bytesOf(100, (i) => (i * 29) & 0xff);
    const text = 'file = "game.dat"\n[[block]]\nname = "chr"\nsize = 100\noffset = 0\n[block.view]\nformat = "2bpp-interleaved"\n';
    const shown = v.renderTiles(bytes, '2bpp-interleaved');
    assert.deepEqual([shown.width, shown.height], [128, 8]); // 6 whole tiles of 16 bytes
    assert.deepEqual(shown, v.renderBlock(v.loadProject(text, 'game.toml'), 0, v.compressData(bytes)));
    assert.notDeepEqual(shown.rgba, v.renderTiles(bytes).rgba);
    assert.throws(() => v.renderTiles(bytes, '3bpp'), { name: 'VelmorError', message: /^a tile format is one of 1bpp, / });
});
