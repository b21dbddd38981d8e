"""Runs every Python block of docs/guide.md, in order and in one namespace, from the
repository root, so that the guide cannot go stale.

A block is skipped only when the line before its opening fence is the marker
"<!-- guide: skip ... -->". Lines of a block that start with "# " at the left margin
are the output the block prints; when a block has such lines its printed output must
equal them, line for line.
"""

import contextlib
import io
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "guide.md"
SKIP = re.compile(r"^<!-- guide: skip\b.*-->$")


def guide_blocks(text):
    """(first line number, code, skipped) for each ```python block, in order."""
    lines = text.splitlines()
    blocks, i = [], 0
    while i < len(lines):
        if lines[i].strip() == "```python":
            start = i + 1
            end = lines.index("```", start)
            skipped = i > 0 and bool(SKIP.match(lines[i - 1].strip()))
            blocks.append((start + 1, "\n".join(lines[start:end]), skipped))
            i = end
        i += 1
    return blocks


def expected_output(code):
    return [ln[2:] for ln in code.splitlines() if ln.startswith("# ")]


def test_guide_has_blocks_and_skips_only_marked_ones():
    blocks = guide_blocks(GUIDE.read_text())
    assert len(blocks) >= 10
    assert sum(skipped for _, _, skipped in blocks) == GUIDE.read_text().count("<!-- guide: skip")


def test_every_block_runs_in_order(monkeypatch, native):
    monkeypatch.chdir(ROOT)
    monkeypatch.setattr("sys.path", list(__import__("sys").path))
    namespace = {"__name__": "guide"}
    for line, code, skipped in guide_blocks(GUIDE.read_text()):
        if skipped:
            continue
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            exec(compile(code, f"{GUIDE}:{line}", "exec"), namespace)
        want = expected_output(code)
        if want:
            assert out.getvalue().splitlines() == want, f"output of the block at line {line}"
