"""VELMOR RLE CODEC for Python: the data and map codecs of the velmor-rle tool.

Data is packed into byte packets with no header or length: whoever unpacks
gives the unpacked size. A map is a grid of 28 rows by 40 columns of 16-bit
big-endian words (2,240 bytes, row by row, as map files hold it). The formats
are described in docs/format.md of the sources.

Every function takes any object with a contiguous buffer (``bytes``,
``bytearray``, ``memoryview``, ``mmap.mmap``, ``array.array``, a ``ctypes``
array) and reads it in place, without copying it; the result is written
straight into the ``bytes`` that is returned. A failure of the codec raises
:class:`Error` (or a subclass), whose message is the text that the program's
window shows; an argument of the wrong type or outside its range raises
``TypeError`` or :class:`RangeError` (a ``ValueError``) that names it::

    >>> import velmor
    >>> packed = velmor.compress(b"AAAAB")
    >>> packed
    b'\\xfdA\\x00B'
    >>> velmor.decompress(packed, 5)
    b'AAAAB'
    >>> velmor.decompress_block(packed, 5)
    UnpackedBlock(data=b'AAAAB', packed_size=4)
"""

from __future__ import annotations

import array
import mmap
import operator
import sys
import typing
from typing import TYPE_CHECKING, Union

from . import _velmor

if TYPE_CHECKING:
    # Every object with a buffer: collections.abc.Buffer where the type
    # checker knows it, the buffer types (ctypes arrays among them) before.
    from _typeshed import ReadableBuffer as Buffer
elif sys.version_info >= (3, 12):
    from collections.abc import Buffer
else:
    try:
        from typing_extensions import Buffer
    except ImportError:  # typing_extensions before 4.6
        Buffer = Union[bytes, bytearray, memoryview, mmap.mmap, array.array]

__all__ = [
    "Block",
    "Buffer",
    "Error",
    "FoundBlock",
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
    "UnpackedBlock",
    "compress",
    "compress_map",
    "decompress",
    "decompress_block",
    "decompress_map",
    "decompress_map_block",
    "find",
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
# The bytes a partial match of find() needs when min is not given.
_PARTIAL_MIN = 64


class Error(Exception):
    """A failure of the codec. ``str(error)`` is the window's message;
    ``status`` is the C interface's status code (``velmor.h``) and ``name``
    its stable English name (``"overrun"``, ``"range"``, ...)."""

    status: int
    name: str

    def __init__(self, message: str, status: int = 10) -> None:
        super().__init__(message)
        self.status = status
        self.name = _velmor.error_name(status)


class OverrunError(Error):
    """The packed bytes end before everything is unpacked (in the window's words
    "Ошибка! Попытка записи вне границы массива.")."""


class RangeError(Error, ValueError):
    """An offset outside the buffer or a size outside 0 to 65,535; the message
    names the argument (``status`` 2, the window's "Range check error.")."""


class LimitError(Error, ValueError):
    """A request beyond the program's own limits; the message says which."""


class MapTooShortError(LimitError):
    """A map to pack shorter than its 2,240-byte grid."""


class MapSizeError(LimitError):
    """A map unpacked into fewer bytes than its grid."""


class InputTooLargeError(LimitError):
    """An input too large to pack: data above 2,130,836,486 bytes (``status``
    5)."""


class OutOfMemoryError(Error, MemoryError):
    """The codec's work memory could not be had."""


class InternalError(Error):
    """A failure that the library does not expect."""


_velmor._set_error_classes(
    {
        1: OverrunError,
        2: RangeError,
        3: MapTooShortError,
        4: MapSizeError,
        5: InputTooLargeError,
        6: InputTooLargeError,
        7: InternalError,  # an output buffer too small: the module sizes them
        8: InternalError,  # a NULL buffer: the module passes none
        9: OutOfMemoryError,
        10: InternalError,
        11: InternalError,  # overlapping buffers: the module's output is new
        12: InputTooLargeError,
    }
)


class Block(typing.NamedTuple):
    """A packed block inside a file, as the window's report gives it."""

    offset: int
    """Offset of its first byte."""
    packed_size: int
    """Packed bytes that it takes."""
    end: int
    """Offset of its last byte (``offset + packed_size - 1``)."""


class UnpackedBlock(typing.NamedTuple):
    """What :func:`decompress_block` and :func:`decompress_map_block` give."""

    data: bytes
    """The unpacked bytes."""
    packed_size: int
    """Packed bytes that the block takes."""


class FoundBlock(typing.NamedTuple):
    """A block that :func:`find` found, with the fields of ``velmor-rle find
    --format=json``."""

    offset: int
    """Offset of its first packed byte."""
    packed_size: int
    """Packed bytes that unpacking the matched bytes takes (a map: its whole
    grid)."""
    end: int
    """Offset of its last packed byte (``offset + packed_size - 1``)."""
    size: int
    """Its unpacked size, to unpack it with: the matched bytes, or 2,240 for a
    map."""
    matched: int
    """Bytes of the dump that it unpacks to (a map: 2 a word, in the codec's
    column order)."""


def _flag(function: str, name: str, value: object) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{function}() argument '{name}' must be bool, not {type(value).__name__}")
    return value


def _number(function: str, name: str, value: object, low: int, high: int) -> int:
    """value as an int from low to high: TypeError for what is no integer,
    RangeError (a ValueError) outside the range, each naming the argument."""
    if isinstance(value, bool):
        raise TypeError(f"{function}() argument '{name}' must be int, not bool")
    try:
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{function}() argument '{name}' must be int, not {type(value).__name__}") from None
    if not low <= number <= high:
        raise RangeError(f"{function}() argument '{name}' must be {low} to {high}, not {number}", 2)
    return number


def _length(function: str, name: str, buf: Buffer) -> int:
    try:
        view = memoryview(buf)
    except TypeError:
        raise TypeError(
            f"{function}() argument '{name}' must be a bytes-like object, not {type(buf).__name__}"
        ) from None
    with view:
        return view.nbytes


def _unpack_arguments(function: str, buf: Buffer, size: object, offset: object) -> tuple[int, int]:
    number = _number(function, "size", size, 0, MAX_UNPACKED_SIZE)
    at = _number(function, "offset", offset, 0, _length(function, "buf", buf))
    return number, at


def compress(data: Buffer, *, best: bool = False) -> bytes:
    """Packs all of ``data`` into byte packets, as ``velmor-rle compress`` does.

    With ``best=True`` the result is the shortest packing (``--best``), which
    every unpacker unpacks to the same bytes. Raises :class:`InputTooLargeError`
    above 2,130,836,486 bytes.
    """
    _length("compress", "data", data)
    return _velmor.compress(data, _flag("compress", "best", best))


def decompress_block(buf: Buffer, size: int, *, offset: int = 0) -> UnpackedBlock:
    """Unpacks ``size`` bytes (0 to 65,535) from the packed block that starts at
    ``offset`` of ``buf``, and tells the packed bytes that the block takes.

    The block may reach to the end of ``buf`` (:func:`measure_block` reads as
    the window does, from at most 16,383 bytes). Raises :class:`OverrunError`
    when ``buf`` ends before ``size`` bytes are unpacked, :class:`RangeError`
    for an offset outside ``buf`` or a size outside 0 to 65,535.
    """
    number, at = _unpack_arguments("decompress_block", buf, size, offset)
    return UnpackedBlock(*_velmor.decompress(buf, at, number))


def decompress(buf: Buffer, size: int, *, offset: int = 0) -> bytes:
    """The bytes of :func:`decompress_block`: ``size`` bytes unpacked from the
    block at ``offset`` of ``buf``."""
    number, at = _unpack_arguments("decompress", buf, size, offset)
    return _velmor.decompress(buf, at, number)[0]


def compress_map(grid: Buffer, *, best: bool = False) -> bytes:
    """Packs a map grid, 2,240 bytes row by row, as ``velmor-rle compress
    --map`` does; ``best=True`` gives the shortest stream (``--best``). Raises
    :class:`MapTooShortError` for fewer than 2,240 bytes and :class:`RangeError`
    for more (the tool packs the words after a map file's grid as zero words,
    which nobody wants from a grid in memory)."""
    length = _length("compress_map", "grid", grid)
    if length > MAP_BYTES:
        raise RangeError(f"compress_map() argument 'grid' must be {MAP_BYTES} bytes, not {length}", 2)
    return _velmor.compress_map(grid, _flag("compress_map", "best", best))


def decompress_map_block(buf: Buffer, size: int = MAP_BYTES, *, offset: int = 0) -> UnpackedBlock:
    """Unpacks the map block at ``offset`` of ``buf`` as ``velmor-rle decompress
    --map`` does: the grid row by row (2,240 bytes; a larger ``size`` gives
    zeros after it), and the packed bytes that the block takes. Raises
    :class:`OverrunError` when ``buf`` ends inside a code, :class:`MapSizeError`
    for a size below 2,240."""
    number, at = _unpack_arguments("decompress_map_block", buf, size, offset)
    return UnpackedBlock(*_velmor.decompress_map(buf, at, number))


def decompress_map(buf: Buffer, size: int = MAP_BYTES, *, offset: int = 0) -> bytes:
    """The grid of :func:`decompress_map_block`."""
    number, at = _unpack_arguments("decompress_map", buf, size, offset)
    return _velmor.decompress_map(buf, at, number)[0]


def measure_block(buf: Buffer, offset: int = 0, *, size: int, map: bool = False) -> Block:
    """Measures the block at ``offset`` of a file held in ``buf`` as the window's
    Decompress reads it: unpacking ``size`` bytes from at most 16,383 bytes from
    the offset on (``map=True``: a map, ``size`` at least 2,240).

    Returns its offset, packed size and last byte, the numbers of the window's
    report (``end`` is ``offset - 1`` for an empty block). Raises
    :class:`OverrunError` when no block of that size lies within the read
    window.
    """
    number, at = _unpack_arguments("measure_block", buf, size, offset)
    first, packed = _velmor.measure_block(buf, at, number, _flag("measure_block", "map", map))
    return Block(first, packed, first + packed - 1)


def find(
    buf: Buffer,
    *,
    data: Buffer | None = None,
    map: Buffer | None = None,
    min: int | None = None,
    partial: bool = False,
    start: int = 0,
    end: int | None = None,
) -> list[FoundBlock]:
    """Every block of a file held in ``buf`` that unpacks to what a dump holds,
    as ``velmor-rle find`` lists them: longest match first, then by offset.

    ``data``: the unpacked bytes (a memory dump, a block file); a match
    unpacks to them from their first byte, all of them (at most 65,535) or at
    least ``min`` bytes. ``map``: a grid row by row, as :func:`decompress_map`
    gives it (a shorter one holds its first rows; bit 15 of its words is not
    compared); a match is a whole grid whose words agree with all of the
    dump's, or at least ``min`` bytes' worth. ``partial=True`` lowers the
    default ``min`` to 64 bytes. ``start`` and ``end`` limit the offsets looked
    at, as ``--from`` and ``--to`` do (``end`` is the first one not looked at);
    a block that starts before ``end`` is read whole, from at most 16,383
    bytes. Give exactly one of ``data`` and ``map``.

    Raises :class:`RangeError` for an empty dump, a ``min`` above what the dump
    holds, a data dump of more than 65,535 bytes with neither ``min`` nor
    ``partial``, or ``start`` and ``end`` outside ``buf``.
    """
    size = _length("find", "buf", buf)
    if data is not None and map is None:
        name, dump, is_map = "data", data, False
    elif map is not None and data is None:
        name, dump, is_map = "map", map, True
    else:
        raise TypeError("find() takes exactly one of the arguments 'data' and 'map'")
    dump_size = _length("find", name, dump)
    whole = not _flag("find", "partial", partial)
    if is_map:
        most = 2 * ((dump_size if dump_size < MAP_BYTES else MAP_BYTES) // 2)
        if most == 0:
            raise RangeError("find() argument 'map' must hold at least one 2-byte word", 2)
    else:
        most = dump_size if dump_size < MAX_UNPACKED_SIZE else MAX_UNPACKED_SIZE
        if most == 0:
            raise RangeError("find() argument 'data' must hold at least 1 byte", 2)
        if min is None and whole and dump_size > MAX_UNPACKED_SIZE:
            raise RangeError(
                f"find() argument 'data' holds {dump_size} bytes, more than a block unpacks to "
                f"({MAX_UNPACKED_SIZE}): give min or partial=True",
                2,
            )
    if min is None:
        least = most if whole or most < _PARTIAL_MIN else _PARTIAL_MIN
    else:
        least = _number("find", "min", min, 1, most)
    first = _number("find", "start", start, 0, size)
    last = size if end is None else _number("find", "end", end, first, size)
    found = _velmor.find(buf, dump, is_map, least, first, last)
    return [
        FoundBlock(at, packed, at + packed - 1, MAP_BYTES if is_map else matched, matched)
        for at, matched, packed in found
    ]
