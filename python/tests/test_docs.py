"""The examples of docs/library.md, docs/format.md and docs/projects.md, run as they stand there."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pytest


def python_examples(doc, section):
    start = doc.index(f"\n## {section}\n")
    end = doc.find("\n## ", start + 1)
    text = doc[start : end if end != -1 else None]
    examples = re.findall(r"```python\n(.*?)\n```", text, flags=re.S)
    assert examples, f"no Python example in {section}"
    return examples


def test_from_python(library_doc, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the example writes its own level.dat
    for example in python_examples(library_doc, "From Python"):
        exec(compile(example, "docs/library.md: From Python", "exec"), {})


def test_format_examples(format_doc):
    for example in python_examples(format_doc, "The examples, run"):
        exec(compile(example, "docs/format.md: The examples, run", "exec"), {})


def test_from_other_languages(library_doc, velmor_library, monkeypatch):
    monkeypatch.setenv("VELMOR_LIBRARY", str(velmor_library))
    for example in python_examples(library_doc, "From other languages"):
        exec(compile(example, "docs/library.md: From other languages", "exec"), {})


def test_quick_check_line(library_doc):
    """The one-line check of the install prints the round trip it promises."""
    import contextlib
    import io

    line = re.search(r'python -c "(import velmor; print\(.*?\))"', library_doc).group(1)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(line, {})
    assert printed.getvalue() == "b'AAAAB'\n"
    assert "prints `b'AAAAB'`" in library_doc


# The worked examples of docs/projects.md: shell sessions, each command after
# "$ " (with its here-document) and the lines it prints, run in order by bash
# in an empty folder with velmor-rle on the PATH and the files the sessions
# copy from ~/games and ~/dumps made here.


APPLY_PATCH = Path(__file__).resolve().parents[2] / "tests" / "tools" / "apply_patch.py"


def shell_sessions(doc, section):
    """The commands of a section's ```sh blocks, each with the lines it prints."""
    start = doc.index(f"\n## {section}\n")
    end = doc.find("\n## ", start + 1)
    text = doc[start : end if end != -1 else None]
    steps = []
    for block in re.findall(r"```sh\n(.*?)\n```", text, flags=re.S):
        lines = iter(block.split("\n"))
        for line in lines:
            if line.startswith("$ "):
                command = line[2:]
                here = re.search(r"<<'(\w+)'", command)
                if here:
                    for body in lines:
                        command += "\n" + body
                        if body == here.group(1):
                            break
                steps.append((command, []))
            else:
                assert steps, f"{section}: output before any command: {line!r}"
                steps[-1][1].append(line)
    assert steps, f"no shell session in {section}"
    return steps


def run_session(steps, folder, home, tool):
    """Runs the commands in one bash, in folder; each one's output and status."""
    script = "exec 2>&1\n"
    for number, (command, _) in enumerate(steps):
        script += f"{command}\nprintf '\\n@@@%d %d\\n' {number} $?\n"
    environment = dict(os.environ, HOME=str(home), PATH=f"{tool.parent}{os.pathsep}{os.environ['PATH']}")
    result = subprocess.run(["bash", "-c", script], cwd=folder, env=environment, capture_output=True, check=True)
    parts = re.split(r"\n?@@@(\d+) (\d+)\n", result.stdout.decode("utf-8"))
    outputs = []
    for number in range(len(steps)):
        output, index, status = parts[3 * number], parts[3 * number + 1], parts[3 * number + 2]
        assert int(index) == number
        output = output.removesuffix("\n")
        outputs.append((output.split("\n") if output else [], int(status)))
    return outputs


def check_session(doc, section, folder, home, tool):
    steps = shell_sessions(doc, section)
    for (command, expected), (printed, status) in zip(steps, run_session(steps, folder, home, tool)):
        assert (status, printed) == (0, expected), f"{section}: $ {command}"


def pack(tool, data, *flags):
    return subprocess.run([tool, "compress", *flags, "-", "-"], input=data, capture_output=True, check=True).stdout


def grid_of(word):
    """A map grid, row by row, whose cell in row r and column c holds word(r, c)."""
    return b"".join(word(r, c).to_bytes(2, "big") for r in range(28) for c in range(40))


def game_dat(tool):
    """GAME.DAT of the first session: a title of 225 bytes packed in 108 at
    $1F0, and a map packed in 1,822 bytes at $300 (881 literal words, then
    the counter), among bytes that are neither."""
    text = b"VELMOR QUEST: A TALE OF THE NORTH. HIT START TO PLAY. (C) THE VELMOR TEAM. LOAD A GAME, SAVE IT, OR QUIT."
    title = text.ljust(225, b" ")
    level = grid_of(lambda r, c: 0x1000 + 28 * c + r if 28 * c + r < 881 else 28 * c + r - 881)
    game = bytearray(i * 7 % 251 for i in range(0x1000))
    for offset, packed in ((0x1F0, pack(tool, title)), (0x300, pack(tool, level, "--map"))):
        game[offset : offset + len(packed)] = packed
    return bytes(game)


def lorom(offset):
    return (offset // 0x8000) << 16 | 0x8000 | offset % 0x8000


def quest_sfc(tool):
    """QUEST.SFC of the second session, a cartridge image of 256 KiB: a town
    map packed at $1A3C0, its 24-bit lorom pointer at $8A40, an empty last
    bank, and the dump town.bin of the map."""
    state = 1
    rom = bytearray()
    for _ in range(0x38000):
        state = (state * 1103515245 + 12345) % 2**31
        rom.append(state >> 16 & 0xFF)
    rom += b"\xff" * 0x8000
    town = grid_of(lambda r, c: 0x20 + (r % 4) * 5 + c % 5 if (r // 4 + c // 5) % 3 == 0 else 0x10)
    packed = pack(tool, town, "--map")
    rom[0x1A3C0 : 0x1A3C0 + len(packed)] = packed
    rom[0x8A40:0x8A43] = lorom(0x1A3C0).to_bytes(3, "little")
    return bytes(rom), town


def test_projects_worked_examples(tmp_path, velmor_rle):
    doc = (Path(__file__).resolve().parents[2] / "docs" / "projects.md").read_text(encoding="utf-8")
    home = tmp_path / "home"
    (home / "games").mkdir(parents=True)
    (home / "dumps").mkdir()
    (home / "games" / "GAME.DAT").write_bytes(game_dat(velmor_rle))
    rom, town = quest_sfc(velmor_rle)
    (home / "games" / "QUEST.SFC").write_bytes(rom)
    (home / "dumps" / "town.bin").write_bytes(town)

    first = tmp_path / "first"
    first.mkdir()
    check_session(doc, "From an empty folder to a shared patch", first, home, velmor_rle)
    mod = first / "mod"
    applied = tmp_path / "applied.dat"
    subprocess.run([sys.executable, APPLY_PATCH, mod / "game.bps", mod / "GAME.DAT", applied], check=True)
    assert applied.read_bytes() == (mod / "GAME-new.DAT").read_bytes()

    second = tmp_path / "second"
    second.mkdir()
    check_session(doc, "From a dump to a patch: a map found, grown and moved", second, home, velmor_rle)
    quest = second / "quest"
    built = (quest / "QUEST-new.SFC").read_bytes()
    subprocess.run([sys.executable, APPLY_PATCH, quest / "quest.bps", quest / "QUEST.SFC", applied], check=True)
    assert applied.read_bytes() == built
    # The pointer, read back, leads to the edited map; the room it left is filled.
    address = int.from_bytes(built[0x8A40:0x8A43], "little")
    assert address == lorom(0x38000)
    offset = (address >> 16) * 0x8000 + (address & 0x7FFF)
    unpacked = subprocess.run(
        [velmor_rle, "decompress", "--quiet", "--map", "--offset", str(offset), quest / "QUEST-new.SFC", "-"],
        capture_output=True,
        check=True,
    ).stdout
    assert unpacked == (quest / "blocks" / "town_01A3C0.bin").read_bytes() != town
    assert built[0x1A3C0 : 0x1A3C0 + 1091] == b"\xff" * 1091
