"""A tiny DAF writer for synthetic and malformed kernels.

Writes the file record, a chain of summary/name record pairs and data records in
either byte order, with the modern "DAF/xxxx" identification plus format marker or
the legacy "NAIF/DAF" identification. Every field can be overridden so that tests
can build the exact corruption they need.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass, field

RECORD = 1024


def summary_size(nd: int, ni: int) -> int:
    """Packed summary size in bytes: 8*ND + 4*NI rounded up to a multiple of 8."""
    return (8 * nd + 4 * ni + 7) // 8 * 8


@dataclass
class Segment:
    """One segment: its summary doubles and integers, its name and its payload.

    When ``payload`` is given, the writer places it in data records and sets the last
    two integers of the summary (start and end addresses) unless ``keep_addresses``.
    """

    doubles: list[float]
    ints: list[int]
    name: bytes = b""
    payload: list[float] | None = None
    keep_addresses: bool = False


@dataclass
class DafFile:
    nd: int = 2
    ni: int = 6
    locidw: bytes = b"DAF/SPK"
    locfmt: bytes = b"LTL-IEEE"
    big_endian: bool = False
    segments: list[Segment] = field(default_factory=list)
    per_record: int | None = None  # summaries per summary record (default: as many as fit)
    fward: int | None = None
    bward: int | None = None
    free: int | None = None
    nd_raw: bytes | None = None  # overrides the packed ND field (for legacy-form tests)

    def build(self) -> bytes:
        order = ">" if self.big_endian else "<"
        ss = summary_size(self.nd, self.ni)
        cap = self.per_record or max(1, 1000 // ss)
        groups = [self.segments[i : i + cap] for i in range(0, len(self.segments), cap)] or []
        # Layout: record 1 file record, then for each group a summary and a name record,
        # then the data records holding every payload back to back.
        first_summary = 2
        data_start_record = first_summary + 2 * len(groups)
        address = (data_start_record - 1) * RECORD // 8 + 1
        data: list[float] = []
        for seg in self.segments:
            if seg.payload is not None:
                if not seg.keep_addresses:
                    seg.ints[-2] = address
                    seg.ints[-1] = address + len(seg.payload) - 1
                data.extend(seg.payload)
                address += len(seg.payload)
        free = self.free if self.free is not None else address
        out = bytearray()
        out += self._file_record(order, first_summary if groups else 0, len(groups), free)
        for gi, group in enumerate(groups):
            rec = first_summary + 2 * gi
            nxt = rec + 2 if gi + 1 < len(groups) else 0
            prev = rec - 2 if gi > 0 else 0
            summ = bytearray(RECORD)
            names = bytearray(b" " * RECORD)
            struct.pack_into(order + "3d", summ, 0, float(nxt), float(prev), float(len(group)))
            for i, seg in enumerate(group):
                off = 24 + i * ss
                struct.pack_into(order + f"{self.nd}d", summ, off, *seg.doubles)
                struct.pack_into(order + f"{self.ni}i", summ, off + 8 * self.nd, *seg.ints)
                names[i * ss : i * ss + len(seg.name)] = seg.name
            out += summ + names
        raw = struct.pack(order + f"{len(data)}d", *data)
        raw += b"\0" * ((-len(raw)) % RECORD)
        out += raw
        return bytes(out)

    def _file_record(self, order: str, fward: int, ngroups: int, free: int) -> bytes:
        rec = bytearray(RECORD)
        rec[0:8] = self.locidw.ljust(8, b" ")[:8]
        struct.pack_into(order + "ii", rec, 8, self.nd, self.ni)
        if self.nd_raw is not None:
            rec[8:12] = self.nd_raw
        rec[16:76] = b"synthetic test kernel".ljust(60, b" ")
        fw = self.fward if self.fward is not None else fward
        bw = self.bward if self.bward is not None else (fward + 2 * (ngroups - 1) if ngroups else 0)
        struct.pack_into(order + "iii", rec, 76, fw, bw, free)
        if self.locidw != b"NAIF/DAF":
            rec[88:96] = self.locfmt.ljust(8, b" ")[:8]
        return bytes(rec)


def byte_swap_daf(data: bytes, nd: int, ni: int) -> bytes:
    """A big-endian copy of a little-endian DAF: file record fields, summary records and
    every data record are swapped; name records are copied unchanged.

    Data records are swapped as whole arrays of doubles, which is exact for SPK and PCK
    payloads (they hold doubles only).
    """
    import numpy as np

    # Swap every record after the file record as doubles, then redo the summary
    # records (mixed doubles and integers) and restore the name records.
    buf = bytearray(data[:RECORD]) + bytearray(
        np.frombuffer(data, dtype="<f8", offset=RECORD).astype(">f8").tobytes()
    )
    nd_ni = struct.unpack_from("<2i", data, 8)
    fw_bw_free = struct.unpack_from("<3i", data, 76)
    struct.pack_into(">2i", buf, 8, *nd_ni)
    struct.pack_into(">3i", buf, 76, *fw_bw_free)
    buf[88:96] = b"BIG-IEEE"
    ss = summary_size(nd, ni)
    name_records = set()
    rec = fw_bw_free[0]
    while rec:
        name_records.add(rec + 1)
        off = (rec - 1) * RECORD
        nxt, prev, nsum = struct.unpack_from("<3d", data, off)
        struct.pack_into(">3d", buf, off, nxt, prev, nsum)
        for i in range(int(nsum)):
            so = off + 24 + i * ss
            struct.pack_into(f">{nd}d", buf, so, *struct.unpack_from(f"<{nd}d", data, so))
            io = so + 8 * nd
            struct.pack_into(f">{ni}i", buf, io, *struct.unpack_from(f"<{ni}i", data, io))
        rec = int(nxt)
    for r in name_records:
        off = (r - 1) * RECORD
        buf[off : off + RECORD] = data[off : off + RECORD]
    return bytes(buf)
