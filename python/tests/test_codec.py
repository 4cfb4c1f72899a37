"""The module's functions: packed bytes worked out by hand, round trips over
every kind of buffer, the window's block reading, and the error classes with
the window's messages."""

import array
import mmap
import random

import pytest

import velmor

OVERRUN = "Ошибка! Попытка записи вне границы массива."


def counting_grid():
    """A grid whose cell in row r, column c holds 28c + r: in the codec's order
    the words count up, so each is a 2-bit counter code."""
    words = [28 * c + r for r in range(28) for c in range(40)]
    return b"".join(w.to_bytes(2, "big") for w in words)


def random_bytes(seed, size, alphabet=256):
    rng = random.Random(seed)
    return bytes(rng.randrange(alphabet) for _ in range(size))


def as_mmap(data):
    m = mmap.mmap(-1, max(len(data), 1))
    m.write(data)
    return m


BUFFERS = {
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview": memoryview,
    "memoryview_slice": lambda d: memoryview(b"xx" + d + b"yy")[2:-2],
    "array": lambda d: array.array("B", d),
}


@pytest.mark.parametrize(
    "data, window, best",
    [
        (b"AAAAB", b"\xfdA\x00B", b"\xfdA\x00B"),
        (b"A" * 129, b"\x81A\x00A", b"\x80A"),
        (b"", b"", b""),
        (b"AB", b"\x01AB", b"\x01AB"),
    ],
    ids=["run_then_literal", "run_of_129", "empty", "literal"],
)
def test_packed_bytes(data, window, best):
    assert velmor.compress(data) == window
    assert velmor.compress(data, best=True) == best
    assert velmor.decompress(window, size=len(data)) == (data, len(window))


@pytest.mark.parametrize("kind", BUFFERS)
@pytest.mark.parametrize(
    "data",
    [random_bytes(1, 5000, 4), random_bytes(2, 3000), bytes(range(256)) * 3, b"\x00" * 65535,
     random_bytes(5, 65535)],
    ids=["runs", "random", "every_byte", "zeros_65535", "random_65535"],
)
def test_round_trip_any_buffer(kind, data):
    make = BUFFERS[kind]
    for best in (False, True):
        packed = velmor.compress(make(data), best=best)
        assert velmor.decompress(make(packed), size=len(data)) == (data, len(packed))
        # The same block further into a buffer.
        assert velmor.decompress(make(b"\x07" * 9 + packed + b"\x07"), 9, size=len(data)) == (data, len(packed))


def test_mmap_buffers():
    data = random_bytes(3, 4000, 3)
    packed = velmor.compress(as_mmap(data))
    assert packed == velmor.compress(data)
    with as_mmap(b"\x01" * 5 + packed) as m:
        assert velmor.decompress(m, 5, size=len(data)) == (data, len(packed))


def test_maps():
    grid = counting_grid()
    assert velmor.compress_map(grid) == b"\xff" * 280
    assert velmor.compress_map(grid, best=True) == b"\xff" * 280
    assert velmor.decompress_map(b"\xff" * 280) == (grid, 280)
    # A map file longer than its grid: the words after the grid are packed
    # and unpacked too, but only the grid comes out, zeros after it.
    longer = velmor.compress_map(grid + b"\x12" * 60)
    assert len(longer) > 280
    assert velmor.decompress_map(b"\x00\x00" + longer, 2, size=2300) == (grid + bytes(60), len(longer))

    # Any words: bit 15 is not stored, so it comes back cleared.
    words = random_bytes(4, 2240)
    cleared = bytes(b & 0x7F if i % 2 == 0 else b for i, b in enumerate(words))
    for best in (False, True):
        packed = velmor.compress_map(bytearray(words), best=best)
        assert velmor.decompress_map(memoryview(packed)) == (cleared, len(packed))


def test_measure_block_reads_as_the_window():
    block = b"\xfdA\x00B"
    assert velmor.measure_block(b"\x01\x02\x03" + block + b"\x09", 3, size=5) == velmor.Block(3, 4, 6)
    assert velmor.measure_block(b"abc", 3, size=0) == velmor.Block(3, 0, 2)
    grid_block = b"\x00" * 10 + b"\xff" * 280
    assert velmor.measure_block(grid_block, 10, size=2240, map=True) == (10, 280, 289)

    # 16,300 bytes without runs pack into 16,428: longer than the window reads.
    data = bytes(i % 251 for i in range(16300))
    packed = velmor.compress(data)
    assert len(packed) == 16428
    with pytest.raises(velmor.OverrunError):
        velmor.measure_block(packed, size=len(data))
    assert velmor.decompress(packed, size=len(data)) == (data, 16428)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: velmor.decompress(b"\xfdA", size=5), velmor.OverrunError, OVERRUN),
        (lambda: velmor.decompress_map(b"\xff" * 279), velmor.OverrunError, OVERRUN),
        (lambda: velmor.decompress(b"abc", 4, size=0), velmor.RangeError, "Range check error."),
        (lambda: velmor.decompress(b"abc", -1, size=0), velmor.RangeError, "Range check error."),
        (lambda: velmor.decompress(b"abc", size=65536), velmor.RangeError, "Range check error."),
        (lambda: velmor.measure_block(b"abc", size=-1), velmor.RangeError, "Range check error."),
        (
            lambda: velmor.decompress_map(b"\xff" * 280, size=2239),
            velmor.MapSizeError,
            "Размер карты должен быть не меньше 2240 байт.",
        ),
        (
            lambda: velmor.compress_map(bytes(2239)),
            velmor.MapTooShortError,
            "Файл карты должен содержать не меньше 2240 байт.",
        ),
    ],
    ids=["data_overrun", "map_overrun", "offset_past_end", "negative_offset", "size_too_large",
         "negative_size", "map_size", "map_too_short"],
)
def test_errors_carry_the_windows_messages(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message
    assert isinstance(caught.value, velmor.Error)


def test_error_hierarchy():
    for cls in (velmor.RangeError, velmor.MapSizeError, velmor.MapTooShortError, velmor.InputTooLargeError):
        assert issubclass(cls, ValueError) and issubclass(cls, velmor.Error)
    assert issubclass(velmor.MapSizeError, velmor.LimitError)
    assert issubclass(velmor.OutOfMemoryError, MemoryError)
    assert not issubclass(velmor.OverrunError, ValueError)


def test_refuses_what_is_no_buffer():
    with pytest.raises(TypeError):
        velmor.compress("text")
    # A buffer with gaps is not read in place; it is refused, not copied.
    with pytest.raises(BufferError):
        velmor.compress(memoryview(b"abcdef")[::2])


def test_version():
    assert velmor.__version__ == "1.0.0.1"
