"""The tables behind the time scales: the leap seconds of a NAIF leap-second kernel
(TAI - UTC) and the IERS Bulletin A series finals2000A (UT1 - UTC), parsed and checked."""

from __future__ import annotations

import math
import os
import re
import stat
import struct
from dataclasses import dataclass

import numpy as np

from .. import _cache
from ._base import _DAY, FloatArray
from ._civil import _days_in_month, _jd_day


# --------------------------------------------------------------------------------------
# Leap-second kernel


@dataclass(frozen=True, slots=True)
class LeapSeconds:
    """TAI - UTC steps of a leap-second kernel.

    utc_days  JD of 0h UTC of each step's first day (list, increasing)
    dat       TAI - UTC from that day on, seconds
    tai_days  the same instants in TAI (utc_days + dat / 86400)
    tt_minus_tai  DELTET/DELTA_T_A, seconds
    path      the kernel's path
    """

    utc_days: tuple[float, ...]
    dat: tuple[float, ...]
    tai_days: tuple[float, ...]
    tt_minus_tai: float
    path: str
    utc_days_np: FloatArray
    dat_np: FloatArray
    tai_days_np: FloatArray


_MONTHS = {m: i + 1 for i, m in enumerate(
    ("JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"))}
_LSK_ROW = re.compile(r"\s*([-+]?\d+(?:\.\d*)?)\s*,\s*@(\d{4})-([A-Z]{3})-(\d{1,2})\s*,?")
_MAX_KERNEL_BYTES = 1 << 20


def _read_bytes(path: str, what: str, limit: int) -> bytes:
    """The bytes of a data file of at most limit bytes; ValueError naming the file when it
    cannot be read, is larger, or is no regular file (a FIFO or a device would block or
    never end: it is opened without waiting and refused)."""
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    except (OSError, ValueError) as error:
        why = error.strerror if isinstance(error, OSError) and error.strerror else error
        raise ValueError(f"cannot read {what} {path}: {why}") from None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise ValueError(f"cannot read {what} {path}: not a regular file")
        chunks = []
        size = 0
        want = min(info.st_size, limit) + 1   # one read for a file that does not grow
        while size <= limit:
            chunk = os.read(fd, want)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
            want = min(limit + 1 - size, 1 << 20)
    except OSError as error:
        raise ValueError(f"cannot read {what} {path}: {error.strerror or error}") from None
    finally:
        os.close(fd)
    if size > limit:
        raise ValueError(f"{what} {path} is larger than {limit} bytes")
    return b"".join(chunks)


def _ascii(raw: bytes, path: str, what: str) -> str:
    try:
        return raw.decode("ascii")
    except UnicodeDecodeError as error:
        raise ValueError(f"{what} {path} is not ASCII text (byte {error.start})") from None


def _read_text(path: str, what: str, limit: int) -> str:
    return _ascii(_read_bytes(path, what, limit), path, what)


def parse_leap_seconds(text: str, path: str) -> LeapSeconds:
    """Parses the text of a NAIF leap-second kernel; ValueError names ``path``."""
    def bad(why: str) -> ValueError:
        return ValueError(f"malformed leap-second kernel {path}: {why}")

    data = "".join(re.findall(r"\\begindata(.*?)(?:\\begintext|$)", text, re.S))
    if not data:
        raise bad("no \\begindata section")
    m = re.search(r"DELTET/DELTA_T_A\s*=\s*([-+0-9.EeDd]+)", data)
    if m is None:
        raise bad("no DELTET/DELTA_T_A value")
    try:
        tt_minus_tai = float(m.group(1).replace("D", "E").replace("d", "e"))
    except ValueError:
        raise bad(f"DELTET/DELTA_T_A value {m.group(1)!r} is not a number") from None
    m = re.search(r"DELTET/DELTA_AT\s*=\s*\(([^)]*)\)", data)
    if m is None:
        raise bad("no DELTET/DELTA_AT = ( ... ) table")
    body = m.group(1)
    utc_days: list[float] = []
    dat: list[float] = []
    pos = 0
    while pos < len(body):
        if not body[pos:].strip():
            break
        row = _LSK_ROW.match(body, pos)
        if row is None:
            bad_text = body[pos:].strip().splitlines()[0][:60]
            raise bad(f"DELTET/DELTA_AT row {bad_text!r} is not '<seconds>, @YYYY-MON-D'")
        month = _MONTHS.get(row.group(3))
        year, day = int(row.group(2)), int(row.group(4))
        if month is None or not 1 <= day <= _days_in_month(year, month):
            raise bad(f"DELTET/DELTA_AT date @{row.group(2)}-{row.group(3)}-{row.group(4)}"
                      " is not a calendar date")
        jd = _jd_day(year, month, day)
        if utc_days and jd <= utc_days[-1]:
            raise bad(f"DELTET/DELTA_AT dates are not increasing at "
                      f"@{row.group(2)}-{row.group(3)}-{row.group(4)}")
        utc_days.append(jd)
        dat.append(float(row.group(1)))
        pos = row.end()
    if not utc_days:
        raise bad("the DELTET/DELTA_AT table is empty")
    tai_days = tuple(u + d / _DAY for u, d in zip(utc_days, dat))
    return LeapSeconds(tuple(utc_days), tuple(dat), tai_days, tt_minus_tai, path,
                       np.array(utc_days), np.array(dat), np.array(tai_days))


def load_leap_seconds(path: str) -> LeapSeconds:
    """Reads and parses a NAIF leap-second kernel."""
    return parse_leap_seconds(_read_text(path, "leap-second kernel", _MAX_KERNEL_BYTES), path)


# --------------------------------------------------------------------------------------
# IERS series


@dataclass(frozen=True, slots=True)
class IersSeries:
    """Delta T on the daily rows of an IERS finals2000A file.

    jd_tt        TT of 0h UTC of each row (ndarray and list)
    delta_t      32.184 + (TAI - UTC) - (UT1 - UTC), seconds
    dut1         UT1 - UTC of the file, seconds
    observed_end jd_tt of the last observed row; later rows are predictions
    path         the file's path
    """

    jd_tt: FloatArray
    delta_t: FloatArray
    dut1: FloatArray
    mjd: FloatArray
    observed_end: float
    path: str
    jd_tt_list: list[float]
    delta_t_list: list[float]


_MAX_IERS_BYTES = 64 << 20
# The daily change of UT1 - TAI is the excess length of day, a few milliseconds; a step
# above this bound between rows means the file and the leap-second kernel disagree.
_MAX_DAILY_STEP = 0.02


def parse_iers_finals(text: str, path: str, leaps: LeapSeconds) -> IersSeries:
    """Parses the UT1 - UTC column of an IERS finals2000A text (fixed columns: MJD in
    8-15, flag I/P in 58, UT1 - UTC in 59-68); ValueError names ``path`` and the line."""
    def bad(line_no: int, why: str) -> ValueError:
        return ValueError(f"malformed IERS table {path}, line {line_no}: {why}")

    mjds: list[float] = []
    dut1: list[float] = []
    predicted_from = -1
    for n, line in enumerate(text.splitlines(), start=1):
        if not line.strip():
            continue
        if len(line) < 68:
            if len(line) >= 58 and line[57:68].strip():
                raise bad(n, "the line is cut inside the UT1 - UTC column")
            if len(line) < 15:
                raise bad(n, "the line is cut before the MJD column")
        flag = line[57:58] if len(line) >= 58 else " "
        value = line[58:68] if len(line) >= 68 else ""
        try:
            mjd = float(line[7:15])
        except ValueError:
            raise bad(n, f"MJD {line[7:15]!r} is not a number") from None
        if flag == " " and not value.strip():
            break  # rows past the predictions carry no UT1
        if flag not in ("I", "P"):
            raise bad(n, f"UT1 flag {flag!r} is neither I nor P")
        try:
            v = float(value)
        except ValueError:
            raise bad(n, f"UT1 - UTC {value!r} is not a number") from None
        if not (math.isfinite(v) and abs(v) < 1.0):
            raise bad(n, f"UT1 - UTC {value.strip()} s is outside (-1, 1) s")
        if mjds and mjd != mjds[-1] + 1.0:
            raise bad(n, f"MJD {mjd:.2f} does not follow {mjds[-1]:.2f} by one day")
        if flag == "P" and predicted_from < 0:
            predicted_from = len(mjds)
        elif flag == "I" and predicted_from >= 0:
            raise bad(n, "an observed (I) row follows the predictions (P)")
        mjds.append(mjd)
        dut1.append(v)
    if len(mjds) < 2:
        raise ValueError(f"malformed IERS table {path}: fewer than two UT1 - UTC rows")
    if predicted_from == 0:
        raise ValueError(f"malformed IERS table {path}: no observed (I) UT1 - UTC rows")
    if predicted_from < 0:
        raise ValueError(f"malformed IERS table {path}: no predicted (P) UT1 - UTC rows; "
                         "the file is truncated")
    mjd_np = np.array(mjds)
    jd_utc = mjd_np + 2400000.5
    if jd_utc[0] < leaps.utc_days[0]:
        raise ValueError(f"malformed IERS table {path}: rows start at MJD {mjds[0]:.2f}, "
                         "before the leap-second kernel's first date")
    idx = np.searchsorted(leaps.utc_days_np, jd_utc, side="right") - 1
    dat = leaps.dat_np[idx]
    dut1_np = np.array(dut1)
    delta_t = leaps.tt_minus_tai + dat - dut1_np
    steps = np.abs(np.diff(delta_t))
    if steps.size and float(steps.max()) > _MAX_DAILY_STEP:
        k = int(np.argmax(steps))
        raise ValueError(
            f"IERS table {path} and leap-second kernel {leaps.path} disagree: UT1 - TAI "
            f"jumps by {float(steps[k]):.3f} s between MJD {mjds[k]:.2f} and "
            f"{mjds[k + 1]:.2f}")
    jd_tt = jd_utc + (dat + leaps.tt_minus_tai) / _DAY
    return IersSeries(jd_tt, delta_t, dut1_np, mjd_np, float(jd_tt[predicted_from - 1]),
                      path, jd_tt.tolist(), delta_t.tolist())


def load_iers_finals(path: str, leaps: LeapSeconds) -> IersSeries:
    """Reads and parses an IERS finals2000A file."""
    return parse_iers_finals(_read_text(path, "IERS table", _MAX_IERS_BYTES), path, leaps)


# --------------------------------------------------------------------------------------
# Both tables, parsed once per version of their files (orrim._cache)

_LSK_WHAT = "leap-second kernel"
_IERS_WHAT = "IERS table"
_CACHE_NAME = "time-tables"
_F8 = "<f8"


def _encode_tables(leaps: LeapSeconds, iers: IersSeries) -> bytes:
    """The two tables as bytes: counts, then the float64 columns as parsed."""
    head = struct.pack("<QQdd", len(leaps.utc_days), iers.mjd.size, leaps.tt_minus_tai,
                       iers.observed_end)
    columns = (leaps.utc_days_np, leaps.dat_np, leaps.tai_days_np, iers.jd_tt,
               iers.delta_t, iers.dut1, iers.mjd)
    return head + b"".join(np.ascontiguousarray(c, dtype=_F8).tobytes() for c in columns)


def _decode_tables(payload: bytes, lsk_path: str,
                   iers_path: str) -> tuple[LeapSeconds, IersSeries] | None:
    """The tables _encode_tables wrote, or None when the bytes cannot be them (wrong
    length, values not finite, days not increasing)."""
    head = struct.calcsize("<QQdd")
    if len(payload) < head:
        return None
    n_leaps, n_rows, tt_minus_tai, observed_end = struct.unpack_from("<QQdd", payload)
    if not (1 <= n_leaps <= 1000 and 2 <= n_rows <= 1 << 22
            and len(payload) == head + 8 * (3 * n_leaps + 4 * n_rows)):
        return None
    values = np.frombuffer(payload, dtype=_F8, offset=head)
    if not (math.isfinite(tt_minus_tai) and math.isfinite(observed_end)
            and bool(np.isfinite(values).all())):
        return None
    utc_days, dat, tai_days = (values[i * n_leaps:(i + 1) * n_leaps].copy() for i in range(3))
    rest = values[3 * n_leaps:]
    jd_tt, delta_t, dut1, mjd = (rest[i * n_rows:(i + 1) * n_rows].copy() for i in range(4))
    if not (bool(np.all(np.diff(utc_days) > 0)) and bool(np.all(np.diff(mjd) == 1.0))
            and float(jd_tt[0]) <= observed_end <= float(jd_tt[-1])):
        return None
    leaps = LeapSeconds(tuple(utc_days.tolist()), tuple(dat.tolist()),
                        tuple(tai_days.tolist()), tt_minus_tai, lsk_path, utc_days, dat,
                        tai_days)
    iers = IersSeries(jd_tt, delta_t, dut1, mjd, observed_end, iers_path, jd_tt.tolist(),
                      delta_t.tolist())
    return leaps, iers


def load_tables(lsk_path: str, iers_path: str) -> tuple[LeapSeconds, IersSeries]:
    """The leap seconds and the IERS series of two files, as load_leap_seconds and
    load_iers_finals give them (and with the same errors), parsed once per version of
    the files and read from the user's cache afterwards (see orrim._cache; a file of
    the cache that is not whole and current is ignored and rewritten). A version of a
    file is its real path, size, inode and modification and change times: a file
    rewritten in any way has a new change time, which no program can set back."""
    ids = (_cache.file_identity(lsk_path), _cache.file_identity(iers_path))
    slot = f"{os.path.realpath(lsk_path)}\x00{os.path.realpath(iers_path)}"
    key = "\x00".join(ids).encode("utf-8", "surrogateescape") if all(ids) else b""
    if key:
        payload = _cache.read(_CACHE_NAME, slot, key)
        if payload is not None:
            tables = _decode_tables(payload, lsk_path, iers_path)
            if tables is not None:
                return tables
    lsk_raw = _read_bytes(lsk_path, _LSK_WHAT, _MAX_KERNEL_BYTES)
    try:
        iers_raw = _read_bytes(iers_path, _IERS_WHAT, _MAX_IERS_BYTES)
    except ValueError:
        # A fault of the kernel is reported first, as when the two are read in turn.
        parse_leap_seconds(_ascii(lsk_raw, lsk_path, _LSK_WHAT), lsk_path)
        raise
    leaps = parse_leap_seconds(_ascii(lsk_raw, lsk_path, _LSK_WHAT), lsk_path)
    iers = parse_iers_finals(_ascii(iers_raw, iers_path, _IERS_WHAT), iers_path, leaps)
    # Kept only when the files are still the versions that were read.
    if key and (_cache.file_identity(lsk_path), _cache.file_identity(iers_path)) == ids:
        _cache.write(_CACHE_NAME, slot, key, _encode_tables(leaps, iers))
    return leaps, iers
