"""Evaluators of DE440 bodies built from the kernel's segments: barycentric states of a
NAIF body and geocentric positions of the Sun, Moon and planets, read at TT."""

from __future__ import annotations


class De440Bodies:
    """Composes DE440 segment evaluators into barycentric and geocentric evaluators."""

    def __init__(self, native, path: str):
        self.native = native
        self.handle = native.open_spk_kernel(path)
        self._segments = {}
        for s in self.handle.catalog()["summaries"]:
            d = s["descriptor"]
            self._segments[d[2]] = (d[3], (d[6], d[7], d[5]))

    def barycentric_tdb(self, naif_id: int):
        center, spec = self._segments[naif_id]
        ev = self.handle.load_segment_evaluator(*spec)
        if center == 0:
            return ev
        return self.native.SumEvaluator(ev, self.barycentric_tdb(center))

    def barycentric(self, naif_id: int):
        """Barycentric state of the body, taking TT epochs."""
        return self.native.TtToTdbEvaluator(self.barycentric_tdb(naif_id))

    def geocentric(self, naif_id: int):
        """Geometric geocentric state of the body (no light time), taking TT epochs."""
        return self.native.TtToTdbEvaluator(
            self.native.RelativeEvaluator(self.barycentric_tdb(naif_id), self.barycentric_tdb(399))
        )

    def close(self):
        self.handle.close()
