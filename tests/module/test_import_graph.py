"""The import-graph check of the package: the package passes, a cycle through module-level
or deferred imports is reported, one closed only under TYPE_CHECKING is not, and a
feature module importing the facade is reported whatever the kind of import."""

import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_imports.py"


def check(root=None):
    args = [sys.executable, str(SCRIPT)] + ([str(root)] if root else [])
    return subprocess.run(args, capture_output=True, text=True)


def test_package_has_no_cycle_and_the_facade_on_top():
    result = check()
    assert result.returncode == 0, result.stderr
    listing = dict(line.split(None, 1) for line in result.stdout.splitlines()[:-1])
    # The kernel layer stands on the floors below it only.
    top = listing["ephemeris"].split(";")[0].removeprefix("top: ").split(", ")
    assert {m.split(".")[0] for m in top} <= {"_native", "_paths", "names", "time"}
    assert "sky" not in listing["almanac"] and "sky" not in listing["eclipses"]


def package(root, files):
    for name, text in files.items():
        path = root / "orrim" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


DEFERRED = "def f():\n    from . import {0}\n"
TYPING = "from typing import TYPE_CHECKING\nif TYPE_CHECKING:\n    from .{0} import X\n"


@pytest.mark.parametrize("files, code, message", [
    ({"a.py": "from . import b\n", "b.py": DEFERRED.format("a")}, 1,
     "import cycle: orrim.a -> orrim.b -> orrim.a"),
    ({"a.py": "from .sub import c\n", "sub/__init__.py": "", "sub/c.py": "import orrim.a\n"}, 1,
     "import cycle: orrim.a -> orrim.sub.c -> orrim.a"),
    ({"a.py": "from . import b\n", "b.py": TYPING.format("a")}, 0, ""),
    ({"sky.py": "from . import a\n", "a.py": TYPING.format("sky")}, 1,
     "orrim.a imports orrim.sky (typing)"),
    ({"sky.py": "from . import a\n", "cli.py": "from .sky import Sky\n", "a.py": ""}, 0, ""),
])
def test_faults_are_reported(tmp_path, files, code, message):
    package(tmp_path, {"__init__.py": "", **files})
    result = check(tmp_path)
    assert result.returncode == code, result.stderr
    assert result.stderr.strip() == message
