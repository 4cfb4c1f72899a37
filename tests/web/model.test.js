// The workbench's model under Node: the selection, edits with undo and redo,
// paint strokes, copy and paste, on a map grid and a data block.
//
//   VELMOR_WORKBENCH=build/web/workbench node --test tests/web/
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const root = path.resolve(__dirname, '../..');
const workbench = path.resolve(process.env.VELMOR_WORKBENCH || path.join(root, 'build/web/workbench'));
const { load } = require(path.join(workbench, 'velmor.js'));
const { createModel } = require(path.join(root, 'web/workbench/model.js'));

async function modelWith(kind, bytes) {
    const model = createModel(await load());
    model.setBlock({ kind, offset: 0, size: bytes.length, bytes, room: 100, report: '' });
    return model;
}

test('a selection of every unit covers every byte, however the last row ends', async (t) => {
    for (const [kind, size] of [['data', 600], ['data', 17], ['data', 16], ['map', 2240]]) {
        await t.test(`${kind} of ${size} bytes`, async () => {
            const model = await modelWith(kind, new Uint8Array(size));
            model.selectAll();
            const count = model.layout().count;
            assert.deepEqual(model.selectedUnits(), [...Array(count).keys()]);
            const changed = model.edit(new Map(model.selectedUnits().map((i) => [i, 0x7f])));
            assert.equal(changed.length, count);
            assert.ok(model.state.block.bytes.every((b, i) => b === (kind === 'map' && i % 2 === 0 ? 0 : 0x7f)));
        });
    }
});

test('edits, strokes and pastes are undone and redone whole', async () => {
    const model = await modelWith('map', new Uint8Array(2240));
    const { columns } = model.layout();
    const snapshot = () => model.state.block.bytes.slice();
    const start = snapshot();

    model.edit(new Map([[0, 0x1234], [1, 0x1234]]));
    const afterEdit = snapshot();
    model.beginStroke();
    for (const i of [5, 6, 6, 7]) model.strokeAt(i, 0x0333);
    assert.deepEqual(model.endStroke().sort(), [5, 6, 7]);
    const afterStroke = snapshot();
    model.moveCursor(columns * 27 + 38, false);
    model.paste(model.rowsFromText('0001\t0002\t0003\n0004 0005 0006\n'));
    // Clipped at the grid's edge: two columns of the first row fit.
    assert.equal(model.unitAt(columns * 27 + 38), 1);
    assert.equal(model.unitAt(columns * 27 + 39), 2);
    assert.equal(model.state.undo.length, 3);

    model.undo();
    assert.deepEqual(snapshot(), afterStroke);
    model.undo();
    assert.deepEqual(snapshot(), afterEdit);
    model.undo();
    assert.deepEqual(snapshot(), start);
    assert.equal(model.undo(), null);
    model.redo();
    model.redo();
    assert.deepEqual(snapshot(), afterStroke);
    // A new edit drops what redo had.
    model.edit(new Map([[100, 1]]));
    assert.equal(model.redo(), null);
});

test('a copied rectangle pastes back as the same values and text', async () => {
    const bytes = new Uint8Array(600).map((_, i) => (i * 7) & 0xff);
    const model = await modelWith('data', bytes);
    model.moveCursor(18, false);
    model.moveCursor(16 * 3 + 4, true);
    const rows = model.copiedRows();
    assert.deepEqual(rows, [1, 2, 3].map((r) => [2, 3, 4].map((c) => bytes[r * 16 + c])));
    const text = model.rowsText(rows);
    assert.deepEqual(model.rowsFromText(text), rows);
    model.moveCursor(16 * 20, false);
    model.paste(rows);
    assert.deepEqual(model.copiedRows(), rows);
});

test('typed values: hex digits or the entries\' syntax, within the unit', async () => {
    const model = await modelWith('map', new Uint8Array(2240));
    for (const [text, value] of [['1F0', 0x1f0], ['$1F0', 0x1f0], ['0x7FFF', 0x7fff], [' 20 ', 0x20], ['496', 0x496]]) {
        assert.equal(model.parseUnit(text), value, text);
    }
    for (const text of ['8000', '-1', 'zz']) assert.throws(() => model.parseUnit(text), { name: 'VelmorError' }, text);
});

test('each block keeps its edits, undo and selection while another is open', async () => {
    const model = createModel(await load());
    const map = { kind: 'map', offset: 0x200, size: 2240, bytes: new Uint8Array(2240), room: 300 };
    const data = { kind: 'data', offset: 0x1000, size: 40, bytes: new Uint8Array(40), room: 20 };
    model.setBlock(map, 'map');
    model.edit(new Map([[3, 0x0101]]));
    model.moveCursor(7, false);
    model.setBlock(data, 'data');
    assert.deepEqual(model.editedBlocks(), [map]);
    model.edit(new Map([[0, 9]]));
    assert.equal(model.resume('map'), true);
    assert.equal(model.state.block, map);
    assert.equal(model.sel.cursor, 7);
    assert.equal(model.unitAt(3), 0x0101);
    model.undo();
    assert.ok(model.isUntouched(map));
    assert.deepEqual(model.editedBlocks(), [data]);
    model.resume('data');
    model.markSaved(data, 5);
    assert.deepEqual(model.editedBlocks(), []);
    assert.equal(model.resume('other'), false);
    model.forgetBlocks();
    assert.equal(model.resume('map'), false);
});

test('a stroke between two cells far apart takes every cell on the line; a flood takes the joined cells', async () => {
    const model = await modelWith('map', new Uint8Array(2240));
    const { columns } = model.layout();
    const line = model.unitsBetween(0, 3 * columns + 9);
    assert.equal(line[0], 0);
    assert.equal(line.at(-1), 3 * columns + 9);
    // Each cell is beside the one before (no gap).
    for (let k = 1; k < line.length; ++k) {
        const [a, b] = [line[k - 1], line[k]];
        assert.ok(Math.abs((a % columns) - (b % columns)) + Math.abs(Math.floor(a / columns) - Math.floor(b / columns)) === 1);
    }
    // A wall of 1s around (2..4, 2..4) keeps the flood from 3,3 inside it.
    const wall = new Map();
    for (let r = 1; r <= 5; ++r) for (let c = 1; c <= 5; ++c) if (r === 1 || r === 5 || c === 1 || c === 5) wall.set(r * columns + c, 1);
    model.edit(wall);
    assert.equal(model.regionOf(3 * columns + 3).length, 9);
    assert.equal(model.regionOf(0).length, 1120 - 25);
    // The region wraps no row end into the next row.
    model.edit(new Map([[columns - 1, 5], [columns, 5]]));
    assert.deepEqual(model.regionOf(columns - 1), [columns - 1]);
});
