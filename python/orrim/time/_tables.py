"""The tables behind the time scales: the leap seconds of a NAIF leap-second kernel
(TAI - UTC) and the IERS Bulletin A series finals2000A (UT1 - UTC), parsed and checked."""

from __future__ import annotations

import math
import os
import re
import stat
from dataclasses import dataclass

import numpy as np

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


def _read_text(path: str, what: str, limit: int) -> str:
    try:
        # Opened without blocking and refused unless regular: a FIFO named by
        # ORRIM_LEAPSECONDS or ORRIM_IERS_FINALS would otherwise block for ever.
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
        with open(fd, "rb") as handle:
            if not stat.S_ISREG(os.fstat(fd).st_mode):
                raise ValueError(f"{what} {path!r} is not a regular file")
            raw = handle.read(limit + 1)
    except OSError as error:
        raise ValueError(f"cannot read {what} {path}: {error.strerror or error}") from None
    if len(raw) > limit:
        raise ValueError(f"{what} {path} is larger than {limit} bytes")
    try:
        return raw.decode("ascii")
    except UnicodeDecodeError as error:
        raise ValueError(f"{what} {path} is not ASCII text (byte {error.start})") from None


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
