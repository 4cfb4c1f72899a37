"""The Python examples of docs/library.md and docs/format.md, run as they stand there."""

import re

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
