"""velmor.find against velmor-rle find on a file of many packed data and map
blocks: each block found by its whole, longer and shorter dumps, the same list
as the tool's JSON over every kind of buffer, every match unpacking to its
dump; the range of offsets, and the argument errors."""

import json
import mmap
import random
import subprocess
import typing

import pytest

import velmor


class Packed(typing.NamedTuple):
    offset: int
    map: bool
    dump: bytes  # what the block unpacks to (a map: bit 15 set on some words)
    packed_size: int


def data_dump(rng, size):
    out = bytearray()
    while len(out) < size:
        byte = rng.randrange(256)
        out += bytes([byte]) * (rng.choice([1, 1, 1, 2, 5, 40]))
    return bytes(out[:size])


def map_dump(rng):
    words = []
    while len(words) < 1120:
        word = rng.randrange(0x1000) | (0x8000 if rng.random() < 0.2 else 0)
        words += [word] * rng.choice([1, 1, 3, 12])
    return b"".join(w.to_bytes(2, "big") for w in words[:1120])


def agreeing_words(grid, dump):
    """The words of grid that agree with dump's, bit 15 aside, in the codec's
    column order up to the first that differs; cells dump lacks are skipped."""
    count = 0
    for column in range(40):
        for row in range(28):
            cell = 2 * (row * 40 + column)
            if cell + 2 <= len(dump):
                if grid[cell : cell + 2] != bytes([dump[cell] & 0x7F, dump[cell + 1]]):
                    return count
                count += 1
    return count


# The block of the file whose bytes two other blocks hold the start of.
LONGEST = 5


def packed_file():
    """Random bytes with data and map blocks between them; blocks 0 and 1 hold
    the first 90 and 300 bytes of block LONGEST."""
    rng = random.Random(24)
    out = bytearray(rng.randbytes(200))
    blocks = []
    first = data_dump(rng, 1500)
    dumps = [(False, first[:90]), (False, first[:300])]
    for i in range(12):
        dumps.append((True, map_dump(rng)) if i % 3 == 2 else (False, data_dump(rng, rng.randrange(100, 4000))))
    dumps.insert(LONGEST, (False, first))
    for is_map, dump in dumps:
        packed = velmor.compress_map(dump) if is_map else velmor.compress(dump, best=rng.random() < 0.5)
        blocks.append(Packed(len(out), is_map, dump, len(packed)))
        out += packed + rng.randbytes(rng.randrange(1, 300))
    return bytes(out), blocks


FILE, BLOCKS = packed_file()


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("find")
    (folder / "game.dat").write_bytes(FILE)
    return folder


def tool_find(velmor_rle, folder, dump, *options, map=False):
    (folder / "dump.bin").write_bytes(dump)
    run = subprocess.run(
        [str(velmor_rle), "find", "--map" if map else "--data", str(folder / "dump.bin"), "--format=json",
         *options, str(folder / "game.dat")],
        check=True, capture_output=True,
    )
    return json.loads(run.stdout)


def buffers(folder):
    """The file as bytes, bytearray, a slice of a larger memoryview and an mmap of
    the file itself, each read in place."""
    yield FILE
    yield bytearray(FILE)
    yield memoryview(b"??" + FILE + b"??")[2:-2]
    with open(folder / "game.dat", "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        yield m


def cases():
    """(block, dump, keyword arguments, the tool's options) for each block."""
    for block in BLOCKS:
        if block.map:
            yield block, block.dump, {}, []
            first_rows = block.dump[:800]
            yield block, first_rows, {}, []
            # The last cell in the codec's order differs: a partial match.
            edited = block.dump[:-2] + bytes([block.dump[-2] ^ 0x01, block.dump[-1]])
            yield block, edited, {"partial": True}, ["--partial"]
        else:
            yield block, block.dump, {}, []
            longer = block.dump + b"\x5a\xa5\x5a\xa5"
            yield block, longer, {"min": len(block.dump)}, ["--min", str(len(block.dump))]
            yield block, block.dump[:70], {"partial": True}, ["--partial"]


def test_finds_every_block_as_the_tool_does(velmor_rle, files):
    several = 0
    for block, dump, kwargs, options in cases():
        kind = "map" if block.map else "data"
        expected = tool_find(velmor_rle, files, dump, *options, map=block.map)
        for buf in buffers(files):
            found = velmor.find(buf, **{kind: dump}, **kwargs)
            assert [m._asdict() for m in found] == expected, (block.offset, kwargs)
        assert block.offset in [m.offset for m in found]
        several += len(found) > 1

        # No false offset: each match unpacks to the dump's first bytes, from
        # exactly its packed range.
        for match in found:
            if block.map:
                grid, packed_size = velmor.decompress_map_block(FILE, offset=match.offset)
                assert 2 * agreeing_words(grid, dump) == match.matched
            else:
                grid, packed_size = velmor.decompress_block(FILE, match.matched, offset=match.offset)
                assert grid == dump[: match.matched]
            assert packed_size == match.packed_size

        # A whole dump that no other block starts with: its block alone.
        if dump == block.dump and not any(b.dump.startswith(dump) for b in BLOCKS if b is not block):
            assert found == [velmor.FoundBlock(block.offset, block.packed_size,
                                               block.offset + block.packed_size - 1,
                                               velmor.MAP_BYTES if block.map else len(dump), len(dump))]
    assert several >= 2  # the order of several matches was compared too


def test_start_and_end_limit_the_offsets(velmor_rle, files):
    block = BLOCKS[LONGEST]
    dump = block.dump[:200]
    every = velmor.find(FILE, data=dump, partial=True)
    assert [(m.offset, m.matched) for m in every] == [(BLOCKS[1].offset, 200), (block.offset, 200),
                                                      (BLOCKS[0].offset, 90)]
    for start, end in [(block.offset, block.offset + 1), (block.offset + 1, None), (0, block.offset),
                       (BLOCKS[1].offset, block.offset + 1), (len(FILE), None)]:
        found = velmor.find(FILE, data=dump, partial=True, start=start, end=end)
        expected = [m for m in every if start <= m.offset < (len(FILE) if end is None else end)]
        assert found == expected, (start, end)
        options = ["--partial", "--from", str(start)] + ([] if end is None else ["--to", str(end)])
        assert [m._asdict() for m in found] == tool_find(velmor_rle, files, dump, *options)
    # A block that starts before end is read whole.
    assert velmor.find(FILE, data=block.dump, end=block.offset + 1)[0].offset == block.offset


LONG = bytes(70000)


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({}, TypeError, "find() takes exactly one of the arguments 'data' and 'map'"),
        ({"data": b"ab", "map": b"ab"}, TypeError, "find() takes exactly one of the arguments 'data' and 'map'"),
        ({"data": "ab"}, TypeError, "find() argument 'data' must be a bytes-like object, not str"),
        ({"data": b""}, velmor.RangeError, "find() argument 'data' must hold at least 1 byte"),
        ({"map": b"\x01"}, velmor.RangeError, "find() argument 'map' must hold at least one 2-byte word"),
        ({"data": LONG}, velmor.RangeError,
         "find() argument 'data' holds 70000 bytes, more than a block unpacks to (65535): give min or partial=True"),
        ({"data": LONG, "min": 65536}, velmor.RangeError, "find() argument 'min' must be 1 to 65535, not 65536"),
        ({"data": b"abc", "min": 0}, velmor.RangeError, "find() argument 'min' must be 1 to 3, not 0"),
        ({"map": bytes(3000), "min": 2241}, velmor.RangeError,
         "find() argument 'min' must be 1 to 2240, not 2241"),
        ({"data": b"abc", "min": "2"}, TypeError, "find() argument 'min' must be int, not str"),
        ({"data": b"abc", "partial": 1}, TypeError, "find() argument 'partial' must be bool, not int"),
        ({"data": b"abc", "start": -1}, velmor.RangeError, "find() argument 'start' must be 0 to 10, not -1"),
        ({"data": b"abc", "start": 11}, velmor.RangeError, "find() argument 'start' must be 0 to 10, not 11"),
        ({"data": b"abc", "start": 4, "end": 3}, velmor.RangeError,
         "find() argument 'end' must be 4 to 10, not 3"),
        ({"data": b"abc", "end": 11}, velmor.RangeError, "find() argument 'end' must be 0 to 10, not 11"),
    ],
)
def test_argument_errors_name_the_argument(kwargs, error, message):
    with pytest.raises(error) as caught:
        velmor.find(bytes(10), **kwargs)
    assert str(caught.value) == message


def test_partial_dumps_and_buffers_that_are_not_files():
    # A dump that holds more than a block: partial or min finds it.
    packed = velmor.compress(b"X" * 50 + bytes(range(50)))
    file = b"\xff" * 3 + packed + b"\xff"
    assert velmor.find(file, data=b"X" * 50 + bytes(range(50)) + bytes(70000), partial=True) == [
        velmor.FoundBlock(3, len(packed), 2 + len(packed), 100, 100)]
    # A partial dump shorter than the default least match: all of it.
    assert [m.offset for m in velmor.find(file, data=b"X" * 10, partial=True)] == [3]
    with pytest.raises(TypeError, match="argument 'buf' must be a bytes-like object, not list"):
        velmor.find([1, 2], data=b"a")
