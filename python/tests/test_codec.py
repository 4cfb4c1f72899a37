"""The module's functions: packed bytes worked out by hand, round trips over
every kind of buffer, the window's block reading, and the error classes with
the window's messages."""

import array
import ctypes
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
    assert velmor.decompress(window, len(data)) == data
    assert velmor.decompress_block(window, len(data)) == velmor.UnpackedBlock(data, len(window))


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
        assert velmor.decompress(make(packed), len(data)) == data
        # The same block further into a buffer.
        block = velmor.decompress_block(make(b"\x07" * 9 + packed + b"\x07"), len(data), offset=9)
        assert block.data == data and block.packed_size == len(packed)


def test_ctypes_arrays():
    data = (ctypes.c_ubyte * 5)(*b"AAAAB")
    packed = velmor.compress(data)
    assert velmor.decompress(ctypes.create_string_buffer(packed, 4), 5) == b"AAAAB"


def test_mmap_buffers():
    data = random_bytes(3, 4000, 3)
    packed = velmor.compress(as_mmap(data))
    assert packed == velmor.compress(data)
    with as_mmap(b"\x01" * 5 + packed) as m:
        assert velmor.decompress(m, len(data), offset=5) == data


def test_maps():
    grid = counting_grid()
    assert velmor.compress_map(grid) == b"\xff" * 280
    assert velmor.compress_map(grid, best=True) == b"\xff" * 280
    assert velmor.decompress_map(b"\xff" * 280) == grid
    assert velmor.decompress_map_block(b"\xff" * 280) == (grid, 280)
    # A larger size gives zeros after the grid.
    assert velmor.decompress_map(b"\x00\x00" + b"\xff" * 280, 2241, offset=2) == grid + b"\x00"

    # Any words: bit 15 is not stored, so it comes back cleared.
    words = random_bytes(4, 2240)
    cleared = bytes(b & 0x7F if i % 2 == 0 else b for i, b in enumerate(words))
    for best in (False, True):
        packed = velmor.compress_map(bytearray(words), best=best)
        assert velmor.decompress_map_block(memoryview(packed)) == (cleared, len(packed))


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
    assert velmor.decompress_block(packed, len(data)) == (data, 16428)


@pytest.mark.parametrize(
    "call, error, message, status",
    [
        (lambda: velmor.decompress(b"\xfdA", 5), velmor.OverrunError, OVERRUN, 1),
        (lambda: velmor.decompress_map(b"\xff" * 279), velmor.OverrunError, OVERRUN, 1),
        (
            lambda: velmor.decompress_map(b"\xff" * 280, 2239),
            velmor.MapSizeError,
            "Размер карты должен быть не меньше 2240 байт.",
            4,
        ),
        (
            lambda: velmor.compress_map(bytes(2239)),
            velmor.MapTooShortError,
            "Файл карты должен содержать не меньше 2240 байт.",
            3,
        ),
    ],
    ids=["data_overrun", "map_overrun", "map_size", "map_too_short"],
)
def test_errors_carry_the_windows_messages(call, error, message, status):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message
    assert isinstance(caught.value, velmor.Error)
    assert caught.value.status == status and caught.value.name == velmor._velmor.error_name(status)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: velmor.decompress(b"abc", 0, offset=4), velmor.RangeError,
         "decompress() argument 'offset' must be 0 to 3, not 4"),
        (lambda: velmor.decompress(b"abc", 0, offset=-1), velmor.RangeError,
         "decompress() argument 'offset' must be 0 to 3, not -1"),
        (lambda: velmor.decompress_block(b"abc", 0, offset=2**70), velmor.RangeError,
         "decompress_block() argument 'offset' must be 0 to 3, not 1180591620717411303424"),
        (lambda: velmor.decompress(b"abc", 65536), velmor.RangeError,
         "decompress() argument 'size' must be 0 to 65535, not 65536"),
        (lambda: velmor.decompress(b"abc", 2**63), velmor.RangeError,
         "decompress() argument 'size' must be 0 to 65535, not 9223372036854775808"),
        (lambda: velmor.measure_block(b"abc", size=-1), velmor.RangeError,
         "measure_block() argument 'size' must be 0 to 65535, not -1"),
        (lambda: velmor.decompress(b"abc", 5.0), TypeError, "decompress() argument 'size' must be int, not float"),
        (lambda: velmor.decompress_map(b"abc", True), TypeError,
         "decompress_map() argument 'size' must be int, not bool"),
        (lambda: velmor.measure_block(b"abc", "1", size=0), TypeError,
         "measure_block() argument 'offset' must be int, not str"),
        (lambda: velmor.compress(b"ab", best="no"), TypeError, "compress() argument 'best' must be bool, not str"),
        (lambda: velmor.compress(b"ab", best=None), TypeError,
         "compress() argument 'best' must be bool, not NoneType"),
        (lambda: velmor.compress_map(bytes(2240), best=1), TypeError,
         "compress_map() argument 'best' must be bool, not int"),
        (lambda: velmor.measure_block(b"abc", size=0, map=0), TypeError,
         "measure_block() argument 'map' must be bool, not int"),
        (lambda: velmor.compress("text"), TypeError,
         "compress() argument 'data' must be a bytes-like object, not str"),
        (lambda: velmor.decompress(None, 0), TypeError,
         "decompress() argument 'buf' must be a bytes-like object, not NoneType"),
        # The words after a grid would be packed as zero words: refused.
        (lambda: velmor.compress_map(bytes(2242)), velmor.RangeError,
         "compress_map() argument 'grid' must be 2240 bytes, not 2242"),
    ],
)
def test_argument_errors_name_the_argument(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert str(caught.value) == message
    if error is velmor.RangeError:
        assert caught.value.status == 2 and isinstance(caught.value, ValueError)


def test_error_hierarchy():
    for cls in (velmor.RangeError, velmor.MapSizeError, velmor.MapTooShortError, velmor.InputTooLargeError):
        assert issubclass(cls, ValueError) and issubclass(cls, velmor.Error)
    assert issubclass(velmor.MapSizeError, velmor.LimitError)
    assert issubclass(velmor.OutOfMemoryError, MemoryError)
    assert not issubclass(velmor.OverrunError, ValueError)


def test_refuses_a_buffer_with_gaps():
    # A buffer with gaps is not read in place; it is refused, not copied.
    with pytest.raises(BufferError):
        velmor.compress(memoryview(b"abcdef")[::2])


def test_version():
    assert velmor.__version__ == "1.0.0.1"
