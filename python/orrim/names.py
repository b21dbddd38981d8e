"""Names the whole package shares: the bodies and points of a chart with their NAIF
codes, the house systems, and the signs of the zodiac. Plain values, no imports."""

from __future__ import annotations

# The ten bodies of a chart: the Sun, the Moon and the planets' system barycentres, as
# NAIF codes in the JPL planetary ephemerides.
BODIES: tuple[tuple[str, int], ...] = (
    ("Sun", 10), ("Moon", 301), ("Mercury", 1), ("Venus", 2), ("Mars", 4), ("Jupiter", 5),
    ("Saturn", 6), ("Uranus", 7), ("Neptune", 8), ("Pluto", 9))
BODY_NAMES: tuple[str, ...] = tuple(name for name, _ in BODIES)
# The points of a chart: the ten bodies, then the mean and true lunar node and the mean
# and osculating lunar apogee (see orrim.astro).
LUNAR_POINT_NAMES: tuple[str, ...] = ("Mean Node", "True Node", "Mean Lilith", "Osculating Lilith")
POINT_NAMES: tuple[str, ...] = BODY_NAMES + LUNAR_POINT_NAMES
NAIF_IDS: dict[str, int] = {**{name.lower(): code for name, code in BODIES},
                            "earth": 399, "ssb": 0, "earth-moon barycenter": 3, "emb": 3,
                            "mercury planet": 199, "venus planet": 299}

# Names of the NAIF bodies of the JPL planetary ephemerides.
NAIF_NAMES: dict[int, str] = {
    0: "Solar System Barycenter", 1: "Mercury Barycenter", 2: "Venus Barycenter",
    3: "Earth-Moon Barycenter", 4: "Mars Barycenter", 5: "Jupiter Barycenter",
    6: "Saturn Barycenter", 7: "Uranus Barycenter", 8: "Neptune Barycenter",
    9: "Pluto Barycenter", 10: "Sun", 199: "Mercury", 299: "Venus", 301: "Moon",
    399: "Earth"}
# NAIF codes of the reference frames of SPK segments.
FRAME_NAMES: dict[int, str] = {1: "J2000", 17: "ECLIPJ2000"}

# House systems of the chart engine: letter -> name.
HOUSE_SYSTEMS: dict[str, str] = {
    "P": "Placidus", "K": "Koch", "R": "Regiomontanus", "C": "Campanus", "E": "Equal",
    "O": "Porphyry", "W": "Whole Sign", "B": "Alcabitius", "M": "Morinus", "X": "Meridian",
    "T": "Topocentric", "D": "Equal (MC)", "V": "Vehlow", "F": "Carter",
    "G": "Gauquelin", "H": "Horizon", "I": "Sunshine", "i": "Sunshine (Makransky)",
    "J": "Savard-A", "L": "Pullen SD", "N": "Equal (Aries)", "Q": "Pullen SR",
    "S": "Sripati", "U": "Krusinski-Pisa", "Y": "APC"}
_HOUSE_LOOKUP: dict[str, str] = {
    **{letter.lower(): letter for letter in HOUSE_SYSTEMS},
    **{letter: letter for letter in HOUSE_SYSTEMS},
    **{name.lower(): letter for letter, name in HOUSE_SYSTEMS.items()},
    "whole": "W", "wholesign": "W", "whole_sign": "W", "equal (asc)": "E",
    "axial rotation": "X", "equal mc": "D", "equal_mc": "D", "polich page": "T",
    "carter poli-equatorial": "F", "poli-equatorial": "F", "gauquelin sectors": "G",
    "azimuthal": "H", "horizontal": "H", "sunshine (treindl)": "I", "makransky": "i",
    "sunshine makransky": "i", "savard a": "J", "pullen sinusoidal delta": "L",
    "pullen sinusoidal ratio": "Q", "equal aries": "N", "equal from 0 aries": "N",
    "krusinski": "U", "krusinski pisa": "U", "krusinski-pisa-goelzer": "U",
    "alcabitius": "B", "apc houses": "Y"}


def _house_key(name: str) -> str:
    return " ".join(name.strip().lower().replace("_", " ").replace("-", " ").split())


_HOUSE_LOOKUP.update({_house_key(k): v for k, v in list(_HOUSE_LOOKUP.items()) if len(k) > 1})


def house_system_letter(houses: str) -> str:
    """The engine's letter for a house system given by letter or name (case, spaces,
    hyphens and underscores ignored in names; "i" is Makransky's Sunshine, "I"
    Treindl's, as in pyswisseph)."""
    letter = None
    if isinstance(houses, str):
        letter = (_HOUSE_LOOKUP.get(houses.strip()) or _HOUSE_LOOKUP.get(houses.strip().lower())
                  or _HOUSE_LOOKUP.get(_house_key(houses)))
    if letter is None:
        known = ", ".join(f"{k} ({v})" for k, v in HOUSE_SYSTEMS.items())
        raise ValueError(f"unknown house system {houses!r}; choose one of {known}")
    return letter


def _polar_rule(polar: str | None) -> str:
    """The engine's rule for house systems without cusps above the polar circles."""
    if polar is None:
        return "raise"
    if polar == "porphyry":
        return "porphyry"
    raise ValueError(f"polar must be None or 'porphyry' (got {polar!r})")


SIGNS = ("Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio",
         "Sagittarius", "Capricorn", "Aquarius", "Pisces")
SIGN_ABBREVIATIONS = ("Ari", "Tau", "Gem", "Can", "Leo", "Vir", "Lib", "Sco", "Sgr", "Cap",
                      "Aqu", "Pis")


def zodiac_text(lon: float) -> str:
    """A longitude as degree, sign and arc minute within the sign: 12 Tau 34'."""
    minutes = int(round((lon % 360.0) * 60.0)) % (360 * 60)
    sign, rest = divmod(minutes, 30 * 60)
    return f"{rest // 60:2d} {SIGN_ABBREVIATIONS[sign]} {rest % 60:02d}'"
