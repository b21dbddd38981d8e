"""A small cache of parsed data files in the user's cache directory, so that a table is
parsed once per version of its source files rather than in every process.

Where: ``$XDG_CACHE_HOME/orrim``, or ``~/.cache/orrim`` when that variable is unset or
not an absolute path (the XDG base directory rules, as pip and NumPy's tools follow
them).

What: one file per entry, laid out (integers little-endian)

    magic     8 bytes  b"ORRIMC\\x00\\x01"
    format    u32      FORMAT below (raised whenever a payload's layout changes)
    key       u32      length, then the key's bytes
    payload   u64      length, then the payload's bytes
    check     u32      CRC-32 of everything before it

The key names the versions of the entry's sources (file_identity: real path, size,
inode, modification and change times), so that a changed source misses the cache; the
file's name comes from the sources' paths, so that their next version replaces it. A file
that cannot be read, is truncated, has another magic, format or key, a wrong length or
a wrong check is ignored and rebuilt: nothing in it is used. Writes go to a temporary
file in the same directory and are renamed into place (os.replace, atomic on POSIX),
so that a reader never sees a half-written file and two processes writing at once
leave one whole file. A directory that cannot be made or written leaves the caller to
parse its sources, as without a cache."""

from __future__ import annotations

import os
import stat
import struct
import threading
import zlib

MAGIC = b"ORRIMC\x00\x01"
FORMAT = 1
_HEAD = struct.Struct("<8sII")
_LENGTH = struct.Struct("<Q")
_CHECK = struct.Struct("<I")
# No entry is larger than this; a file above it is not read.
MAX_BYTES = 64 << 20
_SEQUENCE = iter(range(1 << 62))
_sequence_lock = threading.Lock()


def cache_dir() -> str | None:
    """The package's cache directory (not necessarily existing), or None without a home."""
    base = os.environ.get("XDG_CACHE_HOME", "")
    if not os.path.isabs(base):
        home = os.path.expanduser("~")
        if not os.path.isabs(home):
            return None
        base = os.path.join(home, ".cache")
    return os.path.join(base, "orrim")


def file_identity(path: str) -> str:
    """A source file's version for a key: its real path, size, device, inode and
    modification and change times; "" when it is not a regular file that stat reaches."""
    try:
        info = os.stat(path)
        real = os.path.realpath(path)
    except (OSError, ValueError):
        return ""
    if not stat.S_ISREG(info.st_mode):
        return ""
    return (f"{real}\x00{info.st_size}\x00{info.st_dev}\x00{info.st_ino}\x00"
            f"{info.st_mtime_ns}\x00{info.st_ctime_ns}")


def entry_path(name: str, slot: str) -> str | None:
    """The file of an entry: its name and a digest of its slot (the callers' sources'
    paths: sources in other places get their own files, a new version of the same
    sources replaces the old entry)."""
    folder = cache_dir()
    if folder is None:
        return None
    return os.path.join(folder, f"{name}-{zlib.crc32(slot.encode()):08x}.bin")


def encode(key: bytes, payload: bytes) -> bytes:
    """The bytes of an entry."""
    body = b"".join((_HEAD.pack(MAGIC, FORMAT, len(key)), key, _LENGTH.pack(len(payload)),
                     payload))
    return body + _CHECK.pack(zlib.crc32(body))


def decode(data: bytes, key: bytes) -> bytes | None:
    """The payload of an entry's bytes, or None unless every field is as written."""
    head = _HEAD.size
    if len(data) < head + _LENGTH.size + _CHECK.size:
        return None
    magic, fmt, key_len = _HEAD.unpack_from(data)
    if magic != MAGIC or fmt != FORMAT or key_len != len(key):
        return None
    if data[head:head + key_len] != key:
        return None
    at = head + key_len
    if len(data) < at + _LENGTH.size:
        return None
    (size,) = _LENGTH.unpack_from(data, at)
    at += _LENGTH.size
    if len(data) != at + size + _CHECK.size:
        return None
    (check,) = _CHECK.unpack_from(data, at + size)
    if zlib.crc32(memoryview(data)[:at + size]) != check:
        return None
    return data[at:at + size]


def read(name: str, slot: str, key: bytes) -> bytes | None:
    """The payload cached under name, slot and key, or None (no entry, or one not to
    trust)."""
    path = entry_path(name, slot)
    if path is None:
        return None
    data = read_regular_file(path, MAX_BYTES)
    return None if data is None else decode(data, key)


def read_regular_file(path: str, limit: int) -> bytes | None:
    """The bytes of a regular file of at most limit bytes, or None: a file that cannot
    be opened or read, is larger, or is no regular file (a FIFO or a device, which would
    block or never end, is opened without waiting and not read)."""
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    except (OSError, ValueError):
        return None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode) or info.st_size > limit:
            return None
        chunks = []
        size = 0
        want = info.st_size + 1   # one read for a file that does not grow
        while size <= limit:
            chunk = os.read(fd, want)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
            want = min(limit + 1 - size, 1 << 20)
        return None if size > limit else b"".join(chunks)
    except OSError:
        return None
    finally:
        os.close(fd)


def write(name: str, slot: str, key: bytes, payload: bytes) -> bool:
    """Stores payload under name, slot and key, atomically; False when the directory
    cannot be made or written (the entry is then simply not cached)."""
    path = entry_path(name, slot)
    if path is None:
        return False
    folder = os.path.dirname(path)
    with _sequence_lock:
        n = next(_SEQUENCE)
    temporary = os.path.join(folder, f".{os.path.basename(path)}.{os.getpid()}.{n}.tmp")
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            with os.fdopen(fd, "wb") as handle:
                handle.write(encode(key, payload))
            os.replace(temporary, path)
        except BaseException:
            try:
                os.unlink(temporary)
            except OSError:
                pass
            raise
    except (OSError, ValueError):
        return False
    return True
