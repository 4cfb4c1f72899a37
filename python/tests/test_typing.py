"""The module's types as a type checker sees them: mypy --strict takes every
kind of buffer and the results' types, and stubtest finds the extension
module's stub true to the module (Debian's python3-mypy)."""

import subprocess
import sys
import textwrap

USES = textwrap.dedent(
    """
    import array
    import ctypes
    import mmap

    import velmor

    packed: bytes = velmor.compress(b"AAAAB", best=True)
    velmor.compress(bytearray(b"AB"))
    velmor.compress(memoryview(b"AB"))
    velmor.compress(array.array("B", b"AB"))
    velmor.compress(mmap.mmap(-1, 4))
    velmor.compress((ctypes.c_ubyte * 4)())
    velmor.compress(ctypes.create_string_buffer(4))
    data: bytes = velmor.decompress(packed, 5)
    block: velmor.UnpackedBlock = velmor.decompress_block(packed, 5, offset=0)
    size: int = block.packed_size
    grid: bytes = velmor.decompress_map(velmor.compress_map(bytes(2240)))
    where: velmor.Block = velmor.measure_block(packed, size=5)
    status: int = velmor.Error("x", 1).status
    found: list[velmor.FoundBlock] = velmor.find(mmap.mmap(-1, 4), data=bytearray(b"AB"), min=1, end=None)
    matched: int = velmor.find(packed, map=memoryview(grid), partial=True, start=0)[0].matched
    """
)


def run_mypy(*args, cwd):
    return subprocess.run([sys.executable, "-m", *args], cwd=cwd, capture_output=True, text=True)


def test_mypy_strict_takes_every_buffer(tmp_path):
    (tmp_path / "uses.py").write_text(USES, encoding="utf-8")
    result = run_mypy("mypy", "--strict", "--no-incremental", "--cache-dir=/dev/null", "uses.py", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def test_mypy_refuses_what_is_no_buffer(tmp_path):
    (tmp_path / "wrong.py").write_text('import velmor\nvelmor.compress("text")\n', encoding="utf-8")
    result = run_mypy("mypy", "--strict", "--no-incremental", "--cache-dir=/dev/null", "wrong.py", cwd=tmp_path)
    assert result.returncode == 1 and 'Argument 1 to "compress" has incompatible type "str"' in result.stdout


def test_stubtest(tmp_path):
    result = run_mypy("mypy.stubtest", "velmor", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
