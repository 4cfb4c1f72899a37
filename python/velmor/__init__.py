"""VELMOR RLE CODEC for Python: the data and map codecs of the velmor-rle tool.

Data is packed into byte packets with no header or length: whoever unpacks
gives the unpacked size. A map is a grid of 28 rows by 40 columns of 16-bit
big-endian words (2,240 bytes, row by row, as map files hold it). The formats
are described in docs/format.md of the sources.

Every function takes any object with a contiguous buffer (``bytes``,
``bytearray``, ``memoryview``, ``mmap.mmap``, ``array.array``) and reads it in
place, without copying it; the result is written straight into the ``bytes``
that is returned. Failures raise :class:`Error` (or a subclass), whose message
is the text that the program's window shows::

    >>> import velmor
    >>> packed = velmor.compress(b"AAAAB")
    >>> packed
    b'\\xfdA\\x00B'
    >>> velmor.decompress(packed, size=5)
    (b'AAAAB', 4)
"""

from __future__ import annotations

import array
import mmap
from typing import NamedTuple, Union

from . import _velmor

__all__ = [
    "Block",
    "Buffer",
    "Error",
    "InputTooLargeError",
    "InternalError",
    "LimitError",
    "MAP_BYTES",
    "MAX_UNPACKED_SIZE",
    "MapSizeError",
    "MapTooShortError",
    "OutOfMemoryError",
    "OverrunError",
    "READ_WINDOW",
    "RangeError",
    "compress",
    "compress_map",
    "decompress",
    "decompress_map",
    "measure_block",
    "__version__",
]

__version__: str = _velmor.version_string()

#: Bytes of one map grid: 28 rows by 40 columns of 2-byte words.
MAP_BYTES = 2240
#: The largest size one call unpacks.
MAX_UNPACKED_SIZE = 65535
#: A block that the window reads lies within this many bytes from its offset.
READ_WINDOW = 16383

#: What the functions accept: any object with a contiguous buffer.
Buffer = Union[bytes, bytearray, memoryview, mmap.mmap, "array.array[int]"]


class Error(Exception):
    """A failure of the codec. ``str(error)`` is the window's message; ``status``
    is the C interface's status code (``velmor.h``)."""

    status: int = 10


class OverrunError(Error):
    """The packed bytes end before everything is unpacked (in the window's words
    "Ошибка! Попытка записи вне границы массива.")."""

    status = 1


class RangeError(Error, ValueError):
    """An offset outside the buffer or a size outside 0 to 65,535
    ("Range check error.")."""

    status = 2


class LimitError(Error, ValueError):
    """A request beyond the program's own limits; the message says which."""


class MapTooShortError(LimitError):
    """A map to pack shorter than its 2,240-byte grid."""

    status = 3


class MapSizeError(LimitError):
    """A map unpacked into fewer bytes than its grid."""

    status = 4


class InputTooLargeError(LimitError):
    """An input too large to pack: data above 2,130,836,486 bytes, a map above
    2,147,483,647 bytes (``status`` 5 or 6)."""

    status = 5


class OutOfMemoryError(Error, MemoryError):
    """The codec's work memory could not be had."""

    status = 9


class InternalError(Error):
    """A failure that the library does not expect."""

    status = 10


class _MapTooLargeError(InputTooLargeError):
    status = 6


_velmor._set_error_classes(
    {
        1: OverrunError,
        2: RangeError,
        3: MapTooShortError,
        4: MapSizeError,
        5: InputTooLargeError,
        6: _MapTooLargeError,
        7: InternalError,  # an output buffer too small: the module sizes them
        8: InternalError,  # a NULL buffer: the module passes none
        9: OutOfMemoryError,
        10: InternalError,
    }
)


class Block(NamedTuple):
    """A packed block inside a file, as the window's report gives it."""

    offset: int
    """Offset of its first byte."""
    packed_size: int
    """Packed bytes that it takes."""
    end: int
    """Offset of its last byte (``offset + packed_size - 1``)."""


def compress(data: Buffer, *, best: bool = False) -> bytes:
    """Packs all of ``data`` into byte packets, as ``velmor-rle compress`` does.

    With ``best=True`` the result is the shortest packing (``--best``), which
    every unpacker unpacks to the same bytes. Raises :class:`InputTooLargeError`
    above 2,130,836,486 bytes.
    """
    return _velmor.compress(data, best)


def decompress(buf: Buffer, offset: int = 0, *, size: int) -> tuple[bytes, int]:
    """Unpacks ``size`` bytes (0 to 65,535) from the packed block that starts at
    ``offset`` of ``buf``.

    Returns the unpacked bytes and the number of packed bytes that the block
    takes. The block may reach to the end of ``buf`` (:func:`measure_block`
    reads as the window does, from at most 16,383 bytes). Raises
    :class:`OverrunError` when ``buf`` ends before ``size`` bytes are unpacked,
    :class:`RangeError` for an offset outside ``buf`` or a size outside 0 to
    65,535.
    """
    return _velmor.decompress(buf, offset, size)


def compress_map(grid: Buffer, *, best: bool = False) -> bytes:
    """Packs a map as ``velmor-rle compress --map`` does: ``grid`` holds the
    grid row by row, 2,240 bytes (bytes after the grid are packed too, as zero
    words). ``best=True`` gives the shortest stream (``--best``). Raises
    :class:`MapTooShortError` for fewer than 2,240 bytes."""
    return _velmor.compress_map(grid, best)


def decompress_map(buf: Buffer, offset: int = 0, *, size: int = MAP_BYTES) -> tuple[bytes, int]:
    """Unpacks the map block at ``offset`` of ``buf`` as ``velmor-rle decompress
    --map`` does: the grid row by row (2,240 bytes; a larger ``size`` gives
    zeros after it), and the packed bytes that the block takes. Raises
    :class:`OverrunError` when ``buf`` ends inside a code, :class:`MapSizeError`
    for a size below 2,240."""
    return _velmor.decompress_map(buf, offset, size)


def measure_block(buf: Buffer, offset: int = 0, *, size: int, map: bool = False) -> Block:
    """Measures the block at ``offset`` of a file held in ``buf`` as the window's
    Decompress reads it: unpacking ``size`` bytes from at most 16,383 bytes from
    the offset on (``map=True``: a map, ``size`` at least 2,240).

    Returns its offset, packed size and last byte, the numbers of the window's
    report. Raises :class:`OverrunError` when no block of that size lies within
    the read window.
    """
    return Block(*_velmor.measure_block(buf, offset, size, map))
