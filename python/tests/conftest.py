"""Shared fixtures: the command-line tool to compare with, and the C library.

VELMOR_RLE names the built velmor-rle (bash tools/dev.sh test sets it, and
VELMOR_LIBRARY, the built libvelmor.so.1); without them the tests look in the
project's build folders and skip what needs a program that is not there.
"""

import os
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def _first_existing(variable, candidates):
    named = os.environ.get(variable)
    if named:
        if not Path(named).is_file():
            pytest.fail(f"{variable}={named} does not exist")
        return Path(named)
    for candidate in candidates:
        path = ROOT / candidate
        if path.is_file():
            return path
    pytest.skip(f"no {candidates[0]} built; set {variable}")


@pytest.fixture(scope="session")
def velmor_rle():
    return _first_existing("VELMOR_RLE", ["build/release/src/cli/velmor-rle", "build/test/src/cli/velmor-rle"])


@pytest.fixture(scope="session")
def velmor_library():
    return _first_existing("VELMOR_LIBRARY", ["build/release/src/capi/libvelmor.so.1"])


@pytest.fixture(scope="session")
def library_doc():
    return (ROOT / "docs" / "library.md").read_text(encoding="utf-8")


@pytest.fixture(scope="session")
def format_doc():
    return (ROOT / "docs" / "format.md").read_text(encoding="utf-8")
