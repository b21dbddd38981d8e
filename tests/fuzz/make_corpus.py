"""Seed corpora for the fuzz targets.

Writes, under the given folder, one sub-folder per target:
  daf_catalog, spk_kernel: small SPK kernels written by spiceypy (types 2, 3 and 13, in
      both byte orders), a slice of DE440 (a few records of three of its segments,
      rewritten as type 2), and DE440's own file and summary records;
  pck_kernel: small binary PCK kernels written by spiceypy (two overlapping segments);
  difference_lines: small type 1 and type 21 kernels (tests/support/mda.py), in both
      byte orders;
  leap_seconds: the published leap-second kernel and a short hand-written one;
  nutation: the first rows of the IERS 2000_R06 tables in the target's row layout.

    python tests/fuzz/make_corpus.py build/fuzz/corpus
"""

from __future__ import annotations

import pathlib
import struct
import sys

import numpy as np
import spiceypy as spice
from jplephem.spk import SPK

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests"))
sys.path.insert(0, str(ROOT / "tools"))

from nutation_tables import load_nutation_tables  # noqa: E402
from support.daf import byte_swap_daf  # noqa: E402
from support.mda import MdaSegment, smooth_lines, write_mda_kernel  # noqa: E402
from support.kernels import de440_path, lsk_path  # noqa: E402

DAY = 86400.0


def spk_small(path: pathlib.Path, kind: int) -> None:
    rng = np.random.default_rng(kind)
    handle = spice.spkopn(str(path), "fuzz", 0)
    first, intlen, n, degree = -4 * DAY, DAY, 4, 5
    if kind == 2:
        for body in (301, 399):
            spice.spkw02(handle, body, 3, "J2000", first, first + n * intlen, f"B{body}", intlen,
                         n, degree, rng.uniform(-1e5, 1e5, n * 3 * (degree + 1)), first)
    elif kind == 3:
        spice.spkw03(handle, 499, 4, "J2000", first, first + n * intlen, "T3", intlen, n, degree,
                     rng.uniform(-1e5, 1e5, n * 6 * (degree + 1)), first)
    else:
        epochs = first + np.arange(12) * 3 * 3600.0
        t = epochs / DAY
        states = np.column_stack([1e5 * np.cos(t), 1e5 * np.sin(t), 1e3 * t,
                                  -1e5 * np.sin(t) / DAY, 1e5 * np.cos(t) / DAY,
                                  np.full_like(t, 1e3 / DAY)])
        spice.spkw13(handle, 106, 0, "J2000", epochs[0], epochs[-1], "T13", 5, len(epochs),
                     states, epochs)
    spice.spkcls(handle)


def de440_slice(path: pathlib.Path) -> None:
    """Four records of three DE440 segments (Moon, Earth, Mars barycentre)."""
    kernel = SPK.open(de440_path())
    handle = spice.spkopn(str(path), "de440 slice", 0)
    try:
        for seg in kernel.segments:
            if (seg.center, seg.target) not in ((3, 301), (3, 399), (0, 4)):
                continue
            init, intlen, coefficients = seg.load_array()  # JD, days, (3, records, degree + 1)
            init, intlen = (init - 2451545.0) * DAY, intlen * DAY
            n = 4
            coeffs = np.array(np.transpose(coefficients[:, :n, :], (1, 0, 2)).ravel())
            spice.spkw02(handle, seg.target, seg.center, "J2000", init, init + n * intlen,
                         f"DE440 {seg.target}", intlen, n, coefficients.shape[2] - 1, coeffs, init)
    finally:
        kernel.close()
        spice.spkcls(handle)


def de440_head() -> bytes:
    with open(de440_path(), "rb") as f:
        head = f.read(1024)
        fward = struct.unpack_from("<i", head, 76)[0]
        f.seek(0)
        return f.read((fward + 1) * 1024)


def pck_small(path: pathlib.Path) -> None:
    rng = np.random.default_rng(31008)
    handle = spice.pckopn(str(path), "fuzz", 0)
    for first, n in ((-4 * DAY, 4), (-DAY, 2)):
        spice.pckw02(handle, 31008, "J2000", first, first + n * DAY, "MOON", DAY, n, 4,
                     rng.uniform(-1.0, 1.0, n * 3 * 5), first)
    spice.pckcls(handle)


LSK_SHORT = """KPL/LSK
\\begindata
DELTET/DELTA_T_A = 32.184
DELTET/K = 1.657D-3
DELTET/EB = 1.671D-2
DELTET/M = ( 6.239996D0 1.99096871D-7 )
DELTET/DELTA_AT = ( 10, @1972-JAN-1
                    11, @1972-JUL-1
                    37, @2017-JAN-1 )
\\begintext
"""


def nutation_seed(rows: int) -> bytes:
    ls, pl, ls_j0, pl_j0 = load_nutation_tables()
    picked = ls[:rows] + pl[:rows]
    out = bytearray([min(ls_j0, rows), min(pl_j0, rows), rows])
    for row in picked:
        multipliers = [int(m) for m in row[2:]]
        count = len(multipliers)
        out += struct.pack("<2dB", row[0], row[1], count)
        out += bytes((m & 0xFF) for m in multipliers + [0] * (14 - count))
    return bytes(out) + struct.pack("<d", 2460000.5)


def main(folder: str) -> None:
    out = pathlib.Path(folder)
    dirs = {name: out / name for name in
            ("daf_catalog", "spk_kernel", "pck_kernel", "leap_seconds", "nutation",
             "difference_lines")}
    for d in dirs.values():
        d.mkdir(parents=True, exist_ok=True)
        for old in d.iterdir():
            old.unlink()
    work = out / "_work"
    work.mkdir(exist_ok=True)
    spk_files = []
    for kind in (2, 3, 13):
        p = work / f"t{kind}.bsp"
        p.unlink(missing_ok=True)
        spk_small(p, kind)
        spk_files.append(p.read_bytes())
    p = work / "de440_slice.bsp"
    p.unlink(missing_ok=True)
    de440_slice(p)
    spk_files.append(p.read_bytes())
    spk_files += [byte_swap_daf(data, 2, 6) for data in spk_files]
    for i, data in enumerate(spk_files):
        (dirs["spk_kernel"] / f"seed{i}.bsp").write_bytes(data)
        (dirs["daf_catalog"] / f"seed{i}.bsp").write_bytes(data)
    (dirs["daf_catalog"] / "de440_head.bsp").write_bytes(de440_head())
    p = work / "moon.bpc"
    p.unlink(missing_ok=True)
    pck_small(p)
    pck = p.read_bytes()
    (dirs["pck_kernel"] / "seed0.bpc").write_bytes(pck)
    (dirs["pck_kernel"] / "seed1.bpc").write_bytes(byte_swap_daf(pck, 2, 5))
    (dirs["daf_catalog"] / "seed_pck.bpc").write_bytes(pck)
    for dtype, maxdim, n in ((1, 15, 3), (21, 8, 2), (21, 25, 101)):
        lines, finals = smooth_lines(n, maxdim, 8.0, seed=maxdim)
        for big in (False, True):
            p = work / f"mda{dtype}_{maxdim}_{big}.bsp"
            write_mda_kernel(p, [MdaSegment(dtype, lines, finals, maxdim=maxdim)], big_endian=big)
            (dirs["difference_lines"] / p.name).write_bytes(p.read_bytes())
    (dirs["leap_seconds"] / "latest.tls").write_bytes(pathlib.Path(lsk_path()).read_bytes())
    (dirs["leap_seconds"] / "short.tls").write_text(LSK_SHORT)
    for rows in (1, 8, 40):
        (dirs["nutation"] / f"rows{rows}.bin").write_bytes(nutation_seed(rows))
    for p in work.iterdir():
        p.unlink()
    work.rmdir()
    for name, d in dirs.items():
        files = list(d.iterdir())
        print(f"{name}: {len(files)} seeds, {sum(f.stat().st_size for f in files)} bytes")


if __name__ == "__main__":
    main(sys.argv[1])
