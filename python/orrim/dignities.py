"""Essential dignities of the seven classical planets, mutual receptions and the
chart's dominants, from a Chart (sky.chart). The tables and their sources:

* domiciles, detriments, exaltations (with their degrees) and falls: Ptolemy,
  Tetrabiblos I.17-19 (trans. F. E. Robbins, Loeb 1940);
* triplicities: "dorothean" (Dorotheus of Sidon, Carmen Astrologicum I.1: a day lord,
  a night lord and a participating lord per element) or "ptolemaic" (Tetrabiblos I.18
  as W. Lilly, Christian Astrology, 1647, p. 104, tabulates it: water ruled by Mars by
  day and night);
* terms (bounds): "egyptian" (Tetrabiblos I.20, the Egyptian terms Dorotheus and
  Valens use) or "ptolemaic" (Tetrabiblos I.21, Ptolemy's own, as Lilly prints them);
* faces (decans): the Chaldean order from Mars at 0 Aries (Lilly, p. 104).

The score is Lilly's (p. 115): domicile 5, exaltation 4, triplicity (the lord of the
chart's sect) 3, term 2, face 1, detriment -5, fall -4; a planet with none of the five
dignities is peregrine. The sect is that of orrim.relations.is_day_chart.
"""

from __future__ import annotations

from collections.abc import Collection
from dataclasses import dataclass

from .chart import SIGNS, Chart, as_chart
from .relations import ELEMENTS, is_day_chart

__all__ = ["CLASSICAL", "DOMICILES", "EXALTATIONS", "Dignity", "Reception", "dignities",
           "dominants", "mutual_receptions", "term_ruler", "face_ruler"]

CLASSICAL: tuple[str, ...] = ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn")
DOMICILES: dict[str, str] = dict(zip(SIGNS, (
    "Mars", "Venus", "Mercury", "Moon", "Sun", "Mercury", "Venus", "Mars", "Jupiter",
    "Saturn", "Saturn", "Jupiter"), strict=True))
DETRIMENTS: dict[str, str] = {s: DOMICILES[SIGNS[(i + 6) % 12]] for i, s in enumerate(SIGNS)}
# sign -> (planet, degree of its exaltation)
EXALTATIONS: dict[str, tuple[str, int]] = {
    "Aries": ("Sun", 19), "Taurus": ("Moon", 3), "Cancer": ("Jupiter", 15),
    "Virgo": ("Mercury", 15), "Libra": ("Saturn", 21), "Capricorn": ("Mars", 28),
    "Pisces": ("Venus", 27)}
FALLS: dict[str, str] = {SIGNS[(SIGNS.index(s) + 6) % 12]: p for s, (p, _) in EXALTATIONS.items()}
TRIPLICITIES: dict[str, dict[str, tuple[str, str, str]]] = {
    # element -> (day lord, night lord, participating lord)
    "dorothean": {"fire": ("Sun", "Jupiter", "Saturn"), "earth": ("Venus", "Moon", "Mars"),
                  "air": ("Saturn", "Mercury", "Jupiter"), "water": ("Venus", "Mars", "Moon")},
    "ptolemaic": {"fire": ("Sun", "Jupiter", ""), "earth": ("Venus", "Moon", ""),
                  "air": ("Saturn", "Mercury", ""), "water": ("Mars", "Mars", "")},
}
_J, _V, _M, _A, _S = "Jupiter", "Venus", "Mercury", "Mars", "Saturn"
# sign -> ((ruler, end degree), ...)
TERMS: dict[str, dict[str, tuple[tuple[str, int], ...]]] = {
    "egyptian": {
        "Aries": ((_J, 6), (_V, 12), (_M, 20), (_A, 25), (_S, 30)),
        "Taurus": ((_V, 8), (_M, 14), (_J, 22), (_S, 27), (_A, 30)),
        "Gemini": ((_M, 6), (_J, 12), (_V, 17), (_A, 24), (_S, 30)),
        "Cancer": ((_A, 7), (_V, 13), (_M, 19), (_J, 26), (_S, 30)),
        "Leo": ((_J, 6), (_V, 11), (_S, 18), (_M, 24), (_A, 30)),
        "Virgo": ((_M, 7), (_V, 17), (_J, 21), (_A, 28), (_S, 30)),
        "Libra": ((_S, 6), (_M, 14), (_J, 21), (_V, 28), (_A, 30)),
        "Scorpio": ((_A, 7), (_V, 11), (_M, 19), (_J, 24), (_S, 30)),
        "Sagittarius": ((_J, 12), (_V, 17), (_M, 21), (_S, 26), (_A, 30)),
        "Capricorn": ((_M, 7), (_J, 14), (_V, 22), (_S, 26), (_A, 30)),
        "Aquarius": ((_M, 7), (_V, 13), (_J, 20), (_A, 25), (_S, 30)),
        "Pisces": ((_V, 12), (_J, 16), (_M, 19), (_A, 28), (_S, 30)),
    },
    "ptolemaic": {
        "Aries": ((_J, 6), (_V, 14), (_M, 21), (_A, 26), (_S, 30)),
        "Taurus": ((_V, 8), (_M, 15), (_J, 22), (_S, 26), (_A, 30)),
        "Gemini": ((_M, 7), (_J, 14), (_V, 21), (_S, 25), (_A, 30)),
        "Cancer": ((_A, 6), (_J, 13), (_M, 20), (_V, 27), (_S, 30)),
        "Leo": ((_S, 6), (_M, 13), (_V, 19), (_J, 25), (_A, 30)),
        "Virgo": ((_M, 7), (_V, 13), (_J, 18), (_S, 24), (_A, 30)),
        "Libra": ((_S, 6), (_V, 11), (_J, 19), (_M, 24), (_A, 30)),
        "Scorpio": ((_A, 6), (_J, 14), (_V, 21), (_M, 27), (_S, 30)),
        "Sagittarius": ((_J, 8), (_V, 14), (_M, 19), (_S, 25), (_A, 30)),
        "Capricorn": ((_V, 6), (_M, 12), (_J, 19), (_A, 25), (_S, 30)),
        "Aquarius": ((_S, 6), (_M, 12), (_V, 20), (_J, 25), (_A, 30)),
        "Pisces": ((_V, 8), (_J, 14), (_M, 20), (_A, 26), (_S, 30)),
    },
}
_CHALDEAN_FROM_MARS = ("Mars", "Sun", "Venus", "Mercury", "Moon", "Saturn", "Jupiter")


def _choice(value: str, accepted: Collection[str], what: str) -> str:
    if value not in accepted:
        raise ValueError(f"unknown {what} {value!r}; accepted: {', '.join(accepted)}")
    return value


def term_ruler(lon: float, terms: str = "egyptian") -> str:
    """The lord of the term (bound) at ecliptic longitude lon."""
    table = TERMS[_choice(terms, TERMS, "terms")]
    sign = SIGNS[int(lon % 360.0 // 30.0)]
    deg = lon % 30.0
    return next(r for r, end in table[sign] if deg < end)


def face_ruler(lon: float) -> str:
    """The lord of the face (10-degree decan) at lon, Chaldean order from Mars."""
    return _CHALDEAN_FROM_MARS[int(lon % 360.0 // 10.0) % 7]


@dataclass(frozen=True, slots=True)
class Dignity:
    """Essential dignities of one planet: the dignities it holds (of "domicile",
    "exaltation", "triplicity", "term", "face") and the debilities ("detriment",
    "fall"), Lilly's score, and "peregrine" when it holds none of the five."""

    planet: str
    sign: str
    dignities: tuple[str, ...]
    debilities: tuple[str, ...]
    score: int

    @property
    def peregrine(self) -> bool:
        return not self.dignities


_POINTS = {"domicile": 5, "exaltation": 4, "triplicity": 3, "term": 2, "face": 1,
           "detriment": -5, "fall": -4}


def dignities(chart: Chart, terms: str = "egyptian",
              triplicity: str = "dorothean") -> dict[str, Dignity]:
    """Essential dignities of the seven classical planets, by name (see the module's
    tables); ``terms`` "egyptian" or "ptolemaic", ``triplicity`` "dorothean" or
    "ptolemaic"."""
    chart = as_chart(chart, "chart")
    _choice(terms, TERMS, "terms")
    trip = TRIPLICITIES[_choice(triplicity, TRIPLICITIES, "triplicity")]
    day = is_day_chart(chart)
    out = {}
    for name in CLASSICAL:
        p = chart.points[name]
        sign = p.sign
        held = []
        if DOMICILES[sign] == name:
            held.append("domicile")
        if EXALTATIONS.get(sign, ("",))[0] == name:
            held.append("exaltation")
        lords = trip[ELEMENTS[sign]]
        if lords[0 if day else 1] == name:
            held.append("triplicity")
        if term_ruler(p.lon, terms) == name:
            held.append("term")
        if face_ruler(p.lon) == name:
            held.append("face")
        debilities = []
        if DETRIMENTS[sign] == name:
            debilities.append("detriment")
        if FALLS.get(sign) == name:
            debilities.append("fall")
        score = sum(_POINTS[d] for d in (*held, *debilities))
        out[name] = Dignity(name, sign, tuple(held), tuple(debilities), score)
    return out


@dataclass(frozen=True, slots=True)
class Reception:
    """Two planets each in a sign of the other's ``kind`` ("domicile" or
    "exaltation")."""

    a: str
    b: str
    kind: str


def mutual_receptions(chart: Chart) -> list[Reception]:
    """Mutual receptions among the seven by domicile and by exaltation."""
    chart = as_chart(chart, "chart")
    signs = {n: chart.points[n].sign for n in CLASSICAL}
    out = []
    for i, a in enumerate(CLASSICAL):
        for b in CLASSICAL[i + 1:]:
            if DOMICILES[signs[a]] == b and DOMICILES[signs[b]] == a:
                out.append(Reception(a, b, "domicile"))
            ea, eb = EXALTATIONS.get(signs[a]), EXALTATIONS.get(signs[b])
            if ea and eb and ea[0] == b and eb[0] == a:
                out.append(Reception(a, b, "exaltation"))
    return out


def dominants(chart: Chart, terms: str = "egyptian",
              triplicity: str = "dorothean") -> dict[str, str]:
    """The chart's dominants: "chart ruler" (the domicile lord of the Ascendant's sign)
    and "almuten" (the classical planet with the highest essential-dignity score; on a
    tie the first of CLASSICAL's order)."""
    chart = as_chart(chart, "chart")
    scores = dignities(chart, terms, triplicity)
    best = max(CLASSICAL, key=lambda n: scores[n].score)
    return {"chart ruler": DOMICILES[SIGNS[int(chart.asc // 30.0) % 12]], "almuten": best}
