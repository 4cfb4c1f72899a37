"""The README's Python examples, run as they stand there."""

import re

import pytest


def python_examples(readme, section):
    start = readme.index(f"\n## {section}\n")
    end = readme.find("\n## ", start + 1)
    text = readme[start : end if end != -1 else None]
    examples = re.findall(r"```python\n(.*?)\n```", text, flags=re.S)
    assert examples, f"no Python example in {section}"
    return examples


def test_from_python(readme, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the example writes its own level.dat
    for example in python_examples(readme, "From Python"):
        exec(compile(example, "README.md: From Python", "exec"), {})


def test_from_other_languages(readme, velmor_library, monkeypatch):
    monkeypatch.setenv("VELMOR_LIBRARY", str(velmor_library))
    for example in python_examples(readme, "From other languages"):
        exec(compile(example, "README.md: From other languages", "exec"), {})


def test_quick_check_line(readme):
    """The one-line check of the install prints the round trip it promises."""
    import contextlib
    import io

    line = re.search(r'python -c "(import velmor; print\(.*?\))"', readme).group(1)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(line, {})
    assert printed.getvalue() == "(b'AAAAB', 4)\n"
    assert "prints `(b'AAAAB', 4)`" in readme
