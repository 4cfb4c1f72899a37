"""The release C library through ctypes, where the sanitized test build of
the C interface's own test is too slow: a map past 256 MiB."""

import ctypes


def test_map_of_256_mib(velmor_library):
    lib = ctypes.CDLL(str(velmor_library))
    size_t = ctypes.c_size_t
    size = 1 << 28
    # Zero words: 1 1 for the first (the counter), 1 0 for every other.
    grid = ctypes.create_string_buffer(size)
    packed = ctypes.create_string_buffer(size // 8)
    packed_size = size_t(0)
    status = lib.velmor_compress_map(grid, size_t(size), packed, size_t(size // 8), ctypes.byref(packed_size))
    assert status == 0
    assert packed_size.value == size // 8
    assert packed.raw[:2] == b"\xea\xaa" and packed.raw[-1:] == b"\xaa"
