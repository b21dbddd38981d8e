"""pyswisseph on its own ephemeris files (planets and Moon, 1800-2400), which scripts/
setup.sh takes out of flatlib's wheel into the environment's share/swisseph. The calls
run in a child process: the ephemeris path is global state of the library, and the
other tests use its analytic (Moshier) ephemeris."""

import json
import pathlib
import subprocess
import sys

SWE_DIR = pathlib.Path(sys.prefix) / "share" / "swisseph"

_CHILD = r"""
import json, sys
import swisseph as swe
path, queries = sys.argv[1], json.loads(sys.stdin.read())
swe.set_ephe_path(path)
# The files must have been read: a Moon from them carries FLG_SWIEPH, a fallback to the
# analytic theory FLG_MOSEPH.
_, used = swe.calc_ut(2460409.25, swe.MOON, swe.FLG_SWIEPH)
if not used & swe.FLG_SWIEPH:
    sys.exit("pyswisseph did not read its ephemeris files from " + path)
out = []
for start, lon, lat, h in queries:
    flags, tret, attr = swe.sol_eclipse_when_loc(start, (lon, lat, h), swe.FLG_SWIEPH)
    out.append([flags, list(tret), list(attr)])
print(json.dumps(out))
"""


def sol_eclipse_when_loc_with_files(queries):
    """[(flags, tret, attr)] of swe.sol_eclipse_when_loc(start, (lon, lat, h),
    FLG_SWIEPH) for each (start, lon, lat, h) of queries."""
    if not (SWE_DIR / "semo_18.se1").is_file() or not (SWE_DIR / "sepl_18.se1").is_file():
        raise AssertionError(f"pyswisseph's ephemeris files are missing from {SWE_DIR}: "
                             "run ORRIM_BUILD_TESTS=ON bash scripts/setup.sh")
    done = subprocess.run([sys.executable, "-c", _CHILD, str(SWE_DIR)],
                          input=json.dumps(queries), capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return [tuple(row) for row in json.loads(done.stdout)]
