"""The module against the command-line tool: the same packed bytes from the
same input, and the same unpacked bytes and reports from the same block."""

import json
import random
import subprocess

import pytest

import velmor


def run(tool, *args):
    return subprocess.run([str(tool), *args], check=True, capture_output=True)


def sample_grid():
    rng = random.Random(7)
    words = []
    for _ in range(1120):
        words.append(rng.choice([0, 0, 1, 5, 0x8005, rng.randrange(65536)]))
    return b"".join(w.to_bytes(2, "big") for w in words)


SAMPLES = {
    "runs": bytes(random.Random(1).choice(b"\x00\x00\x00\x01\xff") for _ in range(20000)),
    "text": ("Архив " * 500).encode("utf-8"),
    "run_of_129": b"A" * 129 + b"B" * 300,
}


@pytest.mark.parametrize("name", SAMPLES)
@pytest.mark.parametrize("best", [False, True], ids=["window", "best"])
def test_data_matches_the_tool(velmor_rle, tmp_path, name, best):
    data = SAMPLES[name]
    source = tmp_path / "in.bin"
    source.write_bytes(data)
    packed_file = tmp_path / "packed.bin"
    run(velmor_rle, "compress", *(["--best"] if best else []), str(source), str(packed_file))
    packed = velmor.compress(data, best=best)
    assert packed == packed_file.read_bytes()

    # The block at an offset of a bigger file, unpacked by both.
    container = tmp_path / "game.dat"
    container.write_bytes(b"\x55" * 100 + packed + b"\x55" * 50)
    out = tmp_path / "out.bin"
    size = min(len(data), 4000)
    report = run(velmor_rle, "decompress", "--format=json", "--offset", "100", "--size", str(size),
                 str(container), str(out))
    unpacked, packed_size = velmor.decompress_block(container.read_bytes(), size, offset=100)
    assert unpacked == out.read_bytes() == data[:size]
    line = json.loads(report.stdout)
    block = velmor.measure_block(container.read_bytes(), 100, size=size)
    assert (line["offset"], line["packed_size"], line["end"]) == tuple(block)
    assert block.packed_size == packed_size


@pytest.mark.parametrize("best", [False, True], ids=["window", "best"])
def test_map_matches_the_tool(velmor_rle, tmp_path, best):
    grid = sample_grid()
    source = tmp_path / "map.bin"
    source.write_bytes(grid)
    packed_file = tmp_path / "map.pak"
    run(velmor_rle, "compress", "--map", *(["--best"] if best else []), str(source), str(packed_file))
    packed = velmor.compress_map(grid, best=best)
    assert packed == packed_file.read_bytes()

    out = tmp_path / "map.out"
    run(velmor_rle, "decompress", "--map", str(packed_file), str(out))
    assert velmor.decompress_map_block(packed) == (out.read_bytes(), len(packed))


def test_failure_message_is_the_tools(velmor_rle, tmp_path):
    cut = tmp_path / "cut.bin"
    cut.write_bytes(b"\xfdA")
    tool = subprocess.run([str(velmor_rle), "decompress", "--size", "5", str(cut)], capture_output=True)
    assert tool.returncode == 1
    with pytest.raises(velmor.OverrunError) as caught:
        velmor.decompress(cut.read_bytes(), 5)
    assert str(caught.value) in tool.stderr.decode("utf-8")
