"""The cache of parsed tables (orrim._cache): the IERS and leap-second tables and the
nutation rows come back from it equal to a fresh parse; a cache file that is truncated,
corrupt, of another format, of other sources or unreadable is ignored and rewritten; a
directory that cannot be written leaves the parse; two processes writing at once leave
one whole file."""

import os
import pathlib
import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

from orrim import _cache, _native
from orrim import time as otime
from orrim.time import _tables


@pytest.fixture
def sources(tmp_path, monkeypatch):
    """Copies of the default tables and a fresh cache directory."""
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    lsk = tmp_path / "naif.tls"
    iers = tmp_path / "finals2000A.all"
    shutil.copy(otime._default_lsk_path(), lsk)
    shutil.copy(otime._default_iers_path(), iers)
    return str(lsk), str(iers)


def entry(directory, name):
    found = sorted(pathlib.Path(directory).glob(f"{name}-*.bin"))
    assert len(found) == 1, found
    return found[0]


def parsed(lsk, iers):
    leaps = otime.load_leap_seconds(lsk)
    return leaps, otime.load_iers_finals(iers, leaps)


def assert_same(got, want):
    (gl, gi), (wl, wi) = got, want
    assert (gl.utc_days, gl.dat, gl.tai_days, gl.tt_minus_tai, gl.path) == \
        (wl.utc_days, wl.dat, wl.tai_days, wl.tt_minus_tai, wl.path)
    for name in ("jd_tt", "delta_t", "dut1", "mjd"):
        assert np.array_equal(getattr(gi, name), getattr(wi, name)), name
    assert (gi.observed_end, gi.path, gi.jd_tt_list, gi.delta_t_list) == \
        (wi.observed_end, wi.path, wi.jd_tt_list, wi.delta_t_list)


def no_parse(monkeypatch):
    def refuse(*args):
        raise AssertionError("parsed although the cache holds the tables")
    monkeypatch.setattr(_tables, "parse_iers_finals", refuse)
    monkeypatch.setattr(_tables, "parse_leap_seconds", refuse)


def test_tables_come_back_from_the_cache_bit_for_bit(sources, tmp_path, monkeypatch):
    want = parsed(*sources)
    first = _tables.load_tables(*sources)
    assert_same(first, want)
    path = entry(tmp_path / "cache" / "orrim", "time-tables")
    no_parse(monkeypatch)
    assert_same(_tables.load_tables(*sources), want)
    assert path.stat().st_size < os.path.getsize(sources[1]) / 4   # compact
    assert not list(path.parent.glob(".*.tmp"))


def fields(data):
    """(format, key, payload) of an entry's bytes."""
    _, fmt, key_len = struct.unpack_from("<8sII", data)
    (size,) = struct.unpack_from("<Q", data, 16 + key_len)
    return fmt, data[16:16 + key_len], data[24 + key_len:24 + key_len + size]


def reframe(data, fmt=None, key=None, payload=None):
    """An entry's bytes with fields replaced and a valid check."""
    old_fmt, old_key, old_payload = fields(data)
    return _cache.encode(old_key if key is None else key, old_payload if payload is None
                         else payload) if fmt is None else _with_format(
        _cache.encode(old_key, old_payload), fmt)


def _with_format(data, fmt):
    body = data[:8] + struct.pack("<I", fmt) + data[12:-4]
    return body + struct.pack("<I", zlib.crc32(body))


def nan_at(payload, offset):
    return payload[:offset] + struct.pack("<d", float("nan")) + payload[offset + 8:]


# Each way a cache file can be wrong: the bytes to put in its place.
SPOILED = {
    "truncated": lambda d: d[:len(d) // 2],
    "empty": lambda d: b"",
    "one byte flipped": lambda d: d[:100] + bytes([d[100] ^ 1]) + d[101:],
    "other magic": lambda d: b"NOTORRIM" + d[8:],
    "other format": lambda d: reframe(d, fmt=_cache.FORMAT + 1),
    "other sources": lambda d: reframe(d, key=b"elsewhere" + fields(d)[1][9:]),
    "payload cut, check valid": lambda d: reframe(d, payload=fields(d)[2][:-8]),
    "a value not finite, check valid": lambda d: reframe(d, payload=nan_at(fields(d)[2], 32)),
    "days not increasing, check valid": lambda d: reframe(
        d, payload=fields(d)[2][:40] + fields(d)[2][32:40] + fields(d)[2][48:]),
}


@pytest.mark.parametrize("how", SPOILED)
def test_a_spoiled_cache_file_is_ignored_and_rewritten(sources, tmp_path, how):
    want = parsed(*sources)
    _tables.load_tables(*sources)
    path = entry(tmp_path / "cache" / "orrim", "time-tables")
    good = path.read_bytes()
    path.write_bytes(SPOILED[how](good))
    assert_same(_tables.load_tables(*sources), want)
    assert path.read_bytes() == good


def test_a_changed_source_misses_the_cache(sources, tmp_path):
    lsk, iers = sources
    _tables.load_tables(lsk, iers)
    text = pathlib.Path(iers).read_text().splitlines(keepends=True)
    pathlib.Path(iers).write_text("".join(text[:-400]))   # the same path, fewer rows
    want = parsed(lsk, iers)
    assert_same(_tables.load_tables(lsk, iers), want)
    assert len(list((tmp_path / "cache" / "orrim").glob("time-tables-*.bin"))) == 1


def test_a_source_rewritten_in_place_misses_the_cache(sources):
    # The same size and the old modification time put back: the change time moves.
    lsk, iers = sources
    _tables.load_tables(lsk, iers)
    before = os.stat(iers)
    text = pathlib.Path(iers).read_text()
    row = text.splitlines()[5]
    last = row[67]   # the last digit of UT1 - UTC
    edited = row[:67] + ("1" if last == "0" else "0") + row[68:]
    pathlib.Path(iers).write_text(text.replace(row, edited, 1))
    os.utime(iers, ns=(before.st_atime_ns, before.st_mtime_ns))
    assert os.stat(iers).st_size == before.st_size
    want = parsed(lsk, iers)
    got = _tables.load_tables(lsk, iers)
    assert_same(got, want)
    old = _tables.load_iers_finals(otime._default_iers_path(), got[0]).dut1[5]
    assert got[1].dut1[5] != old and abs(got[1].dut1[5] - old) < 1e-6


def test_an_unreadable_or_unwritable_cache_leaves_the_parse(sources, tmp_path, monkeypatch):
    want = parsed(*sources)
    # The cache file's place is taken by a directory: neither read nor replaced.
    slot = f"{os.path.realpath(sources[0])}\x00{os.path.realpath(sources[1])}"
    blocked = pathlib.Path(_cache.entry_path("time-tables", slot))
    blocked.mkdir(parents=True)
    assert_same(_tables.load_tables(*sources), want)
    assert blocked.is_dir()
    # The cache directory cannot be made (its parent is a file).
    (tmp_path / "file").write_text("")
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "file" / "cache"))
    assert_same(_tables.load_tables(*sources), want)
    assert not _cache.write("x", "y", b"k", b"p")


def test_errors_of_the_sources_are_the_parsers(sources, tmp_path):
    lsk, iers = sources
    bad = tmp_path / "bad.all"
    bad.write_text("short\n")
    with pytest.raises(ValueError, match="malformed IERS table .*bad.all, line 1: the line is cut"):
        _tables.load_tables(lsk, str(bad))
    with pytest.raises(ValueError, match="cannot read IERS table .*missing.all"):
        _tables.load_tables(lsk, str(tmp_path / "missing.all"))
    # A fault of the kernel comes first, as when the files are read in turn.
    (tmp_path / "bad.tls").write_text("no data\n")
    with pytest.raises(ValueError, match="malformed leap-second kernel .*bad.tls"):
        _tables.load_tables(str(tmp_path / "bad.tls"), str(tmp_path / "missing.all"))


WRITER = """
import os, sys
from orrim.time import _tables
lsk, iers, target, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
for _ in range(rounds):
    try:
        os.unlink(target)
    except FileNotFoundError:
        pass
    _tables.load_tables(lsk, iers)
"""


def test_two_processes_building_at_once_leave_one_whole_file(sources, tmp_path, monkeypatch):
    slot = f"{os.path.realpath(sources[0])}\x00{os.path.realpath(sources[1])}"
    target = _cache.entry_path("time-tables", slot)
    env = {**os.environ, "XDG_CACHE_HOME": str(tmp_path / "cache")}
    runs = [subprocess.Popen([sys.executable, "-c", WRITER, *sources, target, "15"], env=env,
                             stderr=subprocess.PIPE, text=True) for _ in range(2)]
    for run in runs:
        _, err = run.communicate(timeout=120)
        assert run.returncode == 0, err
    assert not list(pathlib.Path(target).parent.glob(".*.tmp"))
    want = parsed(*sources)
    no_parse(monkeypatch)
    assert_same(_tables.load_tables(*sources), want)


def test_nutation_rows_come_back_from_the_cache(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    with open(_native.own_file("data", _native.NUTATION_FILE)) as f:
        want = _native.read_nutation_rows(f.read(), "rows")
    assert _native.nutation_rows() == want
    path = entry(tmp_path / "cache" / "orrim", "nutation")
    good = path.read_bytes()
    for spoiled in (good[:-9], reframe(good, payload=fields(good)[2][:-4]), b"x" * 64,
                    reframe(good, payload=nan_at(fields(good)[2], 32))):
        path.write_bytes(spoiled)
        rows = _native.nutation_rows()
        assert rows == want and all(type(r[2]) is int for r in rows[0])
        assert path.read_bytes() == good


def test_a_fifo_or_device_is_refused_not_waited_for(sources, tmp_path):
    lsk, iers = sources
    fifo = tmp_path / "finals.fifo"
    os.mkfifo(fifo)
    with pytest.raises(ValueError, match=f"cannot read IERS table {fifo}: not a regular file"):
        _tables.load_tables(lsk, str(fifo))
    with pytest.raises(ValueError, match="cannot read leap-second kernel /dev/zero: not a regular file"):
        otime.load_leap_seconds("/dev/zero")
    # A FIFO where the cache file belongs is passed by, and the tables parsed.
    slot = f"{os.path.realpath(lsk)}\x00{os.path.realpath(iers)}"
    place = pathlib.Path(_cache.entry_path("time-tables", slot))
    place.parent.mkdir(parents=True)
    os.mkfifo(place)
    assert _cache.read_regular_file(str(place), 1 << 20) is None
    assert_same(_tables.load_tables(lsk, iers), parsed(lsk, iers))
    assert place.is_file()   # the entry written in its place
