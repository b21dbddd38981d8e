"""DE440 evaluators for the searches, and the same positions read independently with
jplephem for the reference computations."""

import numpy as np

# NAIF ids of the bodies the event tests use, with their DE440 segment (target, centre).
BODIES = {
    "sun": (10, 0),
    "mercury": (1, 0),
    "venus": (2, 0),
    "mars": (4, 0),
    "jupiter": (5, 0),
    "saturn": (6, 0),
}


class De440Graph:
    """Geocentric DE440 evaluators: `earth` (SSB-centred), and for each body of BODIES and
    the Moon its SSB-centred evaluator (`bodies`) and its geocentric one (`geo`)."""

    def __init__(self, native, path):
        handle = native.open_spk_kernel(path)
        seg = {}
        for s in native.read_daf_catalog(path)["summaries"]:
            d = s["descriptor"]
            seg[(d[2], d[3])] = (d[6], d[7], d[5])
        load = lambda key: handle.load_segment_evaluator(*seg[key])
        emb = load((3, 0))
        self.handle = handle
        self.earth = native.SumEvaluator(emb, load((399, 3)))
        self.bodies = {name: load(key) for name, key in BODIES.items()}
        self.bodies["moon"] = native.SumEvaluator(emb, load((301, 3)))
        self.geo = {name: native.RelativeEvaluator(ev, self.earth) for name, ev in self.bodies.items()}


class JplReference:
    """Geocentric positions (km) and velocities (km/day) from jplephem, vectorised."""

    def __init__(self, path):
        from jplephem.spk import SPK

        self.kernel = SPK.open(path)

    def _ssb(self, name, jd):
        if name == "moon":
            return self._pv(3, 0, jd) + self._pv(301, 3, jd)
        if name == "earth":
            return self._pv(3, 0, jd) + self._pv(399, 3, jd)
        return self._pv(*BODIES[name], jd)

    def _pv(self, target, center, jd):
        p, v = self.kernel[center, target].compute_and_differentiate(jd)
        return np.concatenate([np.asarray(p), np.asarray(v)])

    def state(self, name, jd):
        """Geocentric state (6, n) or (6,) at TDB Julian date(s) jd."""
        jd = np.asarray(jd, dtype=float)
        return self._ssb(name, jd) - self._ssb("earth", jd)
