"""A small local web application: ``python -m orrim serve [--host 127.0.0.1] [--port 8000]``.

A page with a form (name, date, time, place looked up as it is typed, house system,
zodiac) that shows the chart wheel, the tables of the points, houses and aspects, the
coming transits to the chart and the eclipses seen from the place; and a JSON API for
the same, described by OpenAPI at /openapi.json:

    GET /api/places?q=Bol&limit=10       places whose name starts with q
    GET /api/chart?date=&time=&place=    the chart and its reading (orrim.reading)
    GET /api/chart.svg?...               its wheel (theme=light|dark)
    GET /api/transits?...&days=30        transits to the chart in the coming days
    GET /api/eclipses?...&start=&end=    eclipses of the years, seen from the place
    GET /api/positions?start=&days=&step_hours=   the bodies' longitudes, one row a step

Built on Starlette (a small, mature ASGI toolkit: routing, requests and responses,
nothing more, so the page and the API stay a few hundred lines) and served by uvicorn
(the usual ASGI server; with its "standard" extras, the C HTTP parser httptools and the
uvloop event loop, which answer about a third more requests a second here): both are
the ``orrim[web]`` extra. The endpoints are plain functions that Starlette runs on its
thread pool; one Sky serves them all, the native calls release the interpreter lock,
so requests compute in parallel. Every argument is checked; a bad one gets a 400 with
the same message as the API's ValueError; work beyond a bound (eclipses over more
than 1,000 years, more than 10,000 records, transits over more than 366 days) is
refused with a 400. No request names a file or a kernel."""

from __future__ import annotations

import datetime as _dt
import html
import json
import math
import threading
from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from starlette.applications import Starlette
    from starlette.requests import Request
    from starlette.responses import Response

    from .sky import Sky

__all__ = ["MAX_ECLIPSE_YEARS", "MAX_RECORDS", "MAX_TRANSIT_DAYS", "create_app", "serve"]

MAX_ECLIPSE_YEARS = 1000
MAX_RECORDS = 10_000
MAX_TRANSIT_DAYS = 366
_MAX_TEXT = 200


class BadRequest(ValueError):
    """An argument of a request that cannot be used: answered with 400 and the message."""


def _arg(params: Any, name: str, default: str | None = None) -> str | None:
    value = params.get(name)
    if value is None or value == "":
        return default
    if len(value) > _MAX_TEXT:
        raise BadRequest(f"{name} is longer than {_MAX_TEXT} characters")
    return str(value)


def _need(params: Any, name: str, what: str) -> str:
    value = _arg(params, name)
    if value is None:
        raise BadRequest(f"{name} is required: {what}")
    return value


def _number(params: Any, name: str, default: float | None = None) -> float | None:
    text = _arg(params, name)
    if text is None:
        return default
    try:
        value = float(text)
    except ValueError:
        raise BadRequest(f"{name} must be a number, got {text!r}") from None
    if not math.isfinite(value):
        raise BadRequest(f"{name} must be finite, got {text!r}")
    return value


def _integer(params: Any, name: str, default: int, lo: int, hi: int, why: str = "") -> int:
    text = _arg(params, name)
    if text is None:
        return default
    try:
        value = int(text)
    except ValueError:
        raise BadRequest(f"{name} must be an integer, got {text!r}") from None
    if not lo <= value <= hi:
        raise BadRequest(f"{name} must be within {lo}..{hi}{why}, got {value}")
    return value


def _parse_date(text: str) -> tuple[int, int, int]:
    parts = text.split("-")
    try:
        if len(parts) != 3 or len(parts[0]) != 4:
            raise ValueError
        y, m, d = (int(p) for p in parts)
    except ValueError:
        raise BadRequest(f"date must be YYYY-MM-DD, got {text!r}") from None
    return y, m, d


def _parse_clock(text: str) -> tuple[int, int, float]:
    parts = text.split(":")
    try:
        if len(parts) not in (2, 3):
            raise ValueError
        h, mi = int(parts[0]), int(parts[1])
        sec = float(parts[2]) if len(parts) == 3 else 0.0
    except ValueError:
        raise BadRequest(f"time must be HH:MM or HH:MM:SS, got {text!r}") from None
    return h, mi, sec


class _Birth:
    """A chart request read and checked: the local time, the place and the options."""

    def __init__(self, params: Any) -> None:
        from .astro import AYANAMSAS
        from .places import at, find
        from .reading import aspect_kinds
        from .sky import house_system_letter

        self.name = _arg(params, "name", "") or ""
        self.date = _parse_date(_need(params, "date", "the day, YYYY-MM-DD"))
        self.clock = _parse_clock(_arg(params, "time", "12:00") or "12:00")
        place = _arg(params, "place")
        lat = _number(params, "lat")
        lon = _number(params, "lon")
        if place is not None:
            if lat is not None or lon is not None:
                raise BadRequest("give the place by name or by lat and lon, not both")
            self.place = find(place)
        elif lat is not None and lon is not None:
            if not -90.0 <= lat <= 90.0:
                raise BadRequest(f"lat must be within [-90, 90] degrees, got {lat:g}")
            if not -180.0 <= lon < 360.0:
                raise BadRequest(f"lon must be within [-180, 360) degrees, got {lon:g}")
            self.place = at(lat, lon)
        else:
            raise BadRequest("place is required: a name such as 'Rome' or 'Springfield, "
                             "US-IL', or lat and lon")
        self.tz = _arg(params, "tz")
        self.calendar = _arg(params, "calendar", "gregorian") or "gregorian"
        self.houses = _arg(params, "houses", "P") or "P"
        house_system_letter(self.houses)
        zodiac = (_arg(params, "zodiac", "tropical") or "tropical").strip().lower()
        if zodiac != "tropical" and zodiac not in AYANAMSAS:
            raise BadRequest(f"zodiac must be tropical or one of {', '.join(AYANAMSAS)}, "
                             f"got {zodiac!r}")
        self.zodiac = zodiac
        polar = _arg(params, "polar")
        if polar not in (None, "porphyry"):
            raise BadRequest(f"polar must be porphyry when given, got {polar!r}")
        self.polar = polar
        self.aspects = _arg(params, "aspects", "major") or "major"
        aspect_kinds(self.aspects)

    def chart(self, sky: Sky) -> Any:
        from .birth import local_time

        y, m, d = self.date
        h, mi, sec = self.clock
        lt = local_time(y, m, d, h, mi, sec, self.tz, lon=None, calendar=self.calendar,
                        place=self.place, fold=0)
        return sky.chart(lt, houses=self.houses, zodiac=self.zodiac, polar=self.polar,
                         place=self.place)


def _years(params: Any) -> tuple[int, int]:
    this_year = _dt.date.today().year
    start = _integer(params, "start", this_year, 1, 9999)
    end = _integer(params, "end", start + 9, 1, 9999)
    if end < start:
        raise BadRequest(f"end ({end}) is before start ({start})")
    if end - start + 1 > MAX_ECLIPSE_YEARS:
        raise BadRequest(f"an eclipse search covers at most {MAX_ECLIPSE_YEARS} years, got "
                         f"{end - start + 1} ({start} to {end})")
    return start, end


def _clock_text(t: Any, zone: Any) -> str:
    return str(t.utc_datetime().astimezone(zone).strftime("%Y-%m-%d %H:%M"))


class _Service:
    """The work behind the page and the API, on one Sky opened on first use."""

    def __init__(self, sky: Sky | None = None) -> None:
        self._sky = sky
        self._lock = threading.Lock()

    @property
    def sky(self) -> Sky:
        with self._lock:
            if self._sky is None:
                from .sky import Sky

                self._sky = Sky()
            return self._sky

    def chart(self, params: Any) -> dict[str, Any]:
        from .reading import reading

        b = _Birth(params)
        return reading(b.chart(self.sky), b.aspects, b.name)

    def svg(self, params: Any) -> str:
        b = _Birth(params)
        theme = _arg(params, "theme", "light") or "light"
        if theme not in ("light", "dark"):
            raise BadRequest(f"theme must be light or dark, got {theme!r}")
        return str(b.chart(self.sky).to_svg(name=b.name or None, theme=theme,
                                            aspects=b.aspects))

    def transits(self, params: Any) -> list[dict[str, Any]]:
        from .time import Time
        from .time._civil import _zone

        b = _Birth(params)
        days = _integer(params, "days", 30, 1, MAX_TRANSIT_DAYS,
                        " (a transit search covers at most a year)")
        natal = b.chart(self.sky)
        start = _arg(params, "from")
        if start is None:
            t0 = Time.from_datetime(_dt.datetime.now(_dt.timezone.utc))
        else:
            y, m, d = _parse_date(start)
            t0 = Time.utc(y, m, d)
        t1 = Time.tt(t0.jd_tt + days)
        points = {n: p for n, p in natal.points.items()
                  if n in ("Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn",
                           "Uranus", "Neptune", "Pluto")}
        zone = _zone(b.place.tz)
        return [{"time": tr.time.iso(), "local": _clock_text(tr.time, zone),
                 "body": tr.body, "aspect": tr.aspect, "natal": tr.natal,
                 "retrograde": tr.retrograde}
                for tr in self.sky.transits(points, t0, t1)]

    def eclipses(self, params: Any) -> list[dict[str, Any]]:
        from .places import at, find
        from .time import Time
        from .time._civil import _zone

        place_name = _arg(params, "place")
        if place_name is not None:
            place = find(place_name)
        else:
            lat, lon = _number(params, "lat"), _number(params, "lon")
            if lat is None or lon is None:
                raise BadRequest("place is required: a name, or lat and lon")
            place = at(lat, lon)
        start, end = _years(params)
        t0, t1 = Time.utc(start, 1, 1), Time.utc(end + 1, 1, 1) if end < 9999 else \
            Time.utc(9999, 12, 31)
        zone = _zone(place.tz)
        rows: list[dict[str, Any]] = []
        for e in self.sky.solar_eclipses(t0, t1):
            loc = self.sky.solar_eclipse_at(e, place.lat, place.lon)
            if loc.kind == "none" or not loc.seen:
                continue
            rows.append({"type": "solar", "kind": e.kind, "time": e.greatest.iso(),
                         "local": _clock_text(loc.maximum or e.greatest, zone),
                         "seen_as": loc.kind, "magnitude": round(loc.magnitude, 4),
                         "obscuration": round(loc.obscuration, 4)})
        for le in self.sky.lunar_eclipses(t0, t1):
            up = self._moon_altitude(le.greatest, place.lat, place.lon) > 0.0
            rows.append({"type": "lunar", "kind": le.kind, "time": le.greatest.iso(),
                         "local": _clock_text(le.greatest, zone),
                         "seen_as": le.kind if up else "Moon below the horizon",
                         # a penumbral eclipse by its penumbral magnitude (its
                         # umbral one is negative)
                         "magnitude": round(le.penumbral_magnitude if le.kind == "penumbral"
                                            else le.umbral_magnitude, 4),
                         "obscuration": None})
        rows.sort(key=lambda r: r["time"])
        return rows

    def _moon_altitude(self, t: Any, lat: float, lon: float) -> float:
        """The Moon's geocentric altitude (degrees) at a site: from its apparent
        ecliptic place of date, the true obliquity and the local apparent sidereal time
        (the chart's ARMC); parallax and refraction, under a degree, left out: enough to
        say whether a lunar eclipse's greatest phase is above the horizon."""
        chart = self.sky.chart(t, lat, lon, houses="E")
        moon = chart.points["Moon"]
        eps, lam, beta = (math.radians(v) for v in (chart.obliquity, moon.lon, moon.lat))
        ra = math.atan2(math.sin(lam) * math.cos(eps) - math.tan(beta) * math.sin(eps),
                        math.cos(lam))
        dec = math.asin(math.sin(beta) * math.cos(eps)
                        + math.cos(beta) * math.sin(eps) * math.sin(lam))
        hour = math.radians(chart.armc) - ra
        phi = math.radians(lat)
        return math.degrees(math.asin(math.sin(phi) * math.sin(dec)
                                      + math.cos(phi) * math.cos(dec) * math.cos(hour)))

    def positions(self, params: Any) -> dict[str, Any]:
        import numpy as np

        from .time import Time

        y, m, d = _parse_date(_need(params, "start", "the first day, YYYY-MM-DD"))
        days = _number(params, "days", 1.0)
        step = _number(params, "step_hours", 1.0)
        assert days is not None and step is not None
        if days <= 0.0 or step <= 0.0:
            raise BadRequest("days and step_hours must be positive")
        steps = days * 24.0 / step
        if not steps < MAX_RECORDS:
            shown = f"{int(steps) + 1}" if math.isfinite(steps) else "too many"
            raise BadRequest(f"at most {MAX_RECORDS} records a request, got {shown} "
                             f"({days:g} days every {step:g} hours)")
        count = int(math.floor(steps)) + 1
        t0 = Time.utc(y, m, d)
        times = Time.tt(t0.jd_tt + np.arange(count) * (step / 24.0))
        pos = self.sky.positions(times)
        return {"jd_tt": times.jd_tt.tolist(),
                "lon": {n: pos[n].lon.tolist() for n in pos}}


# --------------------------------------------------------------------------------------
# The page

_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Orrim chart</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body {{ font-family: 'DejaVu Sans', sans-serif; margin: 1.5em; color: #222; }}
form {{ display: flex; flex-wrap: wrap; gap: .6em 1.2em; align-items: end; }}
label {{ display: flex; flex-direction: column; font-size: .85em; }}
input, select, button {{ font-size: 1em; padding: .2em .4em; }}
table {{ border-collapse: collapse; margin: .5em 1.5em 1em 0; font-size: .9em; }}
td, th {{ border-bottom: 1px solid #ddd; padding: .15em .6em; text-align: left; }}
.tables {{ display: flex; flex-wrap: wrap; align-items: flex-start; }}
.error {{ color: #b00; font-weight: bold; }}
#wheel svg {{ max-width: 100%; height: auto; }}
</style></head><body>
<h1>Chart</h1>
<form id="chart-form" method="get" action="/">
<label>Name <input name="name" id="name" value="{name}"></label>
<label>Date <input name="date" id="date" type="date" value="{date}" required></label>
<label>Time <input name="time" id="time" type="time" step="1" value="{time}"></label>
<label>Place <input name="place" id="place" list="place-list" autocomplete="off"
  value="{place}" required></label>
<datalist id="place-list"></datalist>
<label>Houses <select name="houses" id="houses">{houses}</select></label>
<label>Zodiac <select name="zodiac" id="zodiac">{zodiacs}</select></label>
<button type="submit" id="submit">Show the chart</button>
</form>
{body}
<footer><small>{attribution}; ephemeris JPL DE440.</small></footer>
<script>
const box = document.getElementById('place');
const list = document.getElementById('place-list');
let pending = 0;
box.addEventListener('input', async () => {{
  const q = box.value;
  if (q.length < 2 || q.includes(',')) return;
  const ticket = ++pending;
  const r = await fetch('/api/places?limit=10&q=' + encodeURIComponent(q));
  if (!r.ok || ticket !== pending) return;
  const found = await r.json();
  list.innerHTML = '';
  for (const p of found) {{
    const o = document.createElement('option');
    o.value = p.qualified;
    o.textContent = p.qualified + ' (' + p.tz + ', population ' + p.population + ')';
    list.appendChild(o);
  }}
}});
</script>
</body></html>
"""


def _table(ident: str, caption: str, head: list[str], rows: list[list[str]]) -> str:
    out = [f'<table id="{ident}"><caption>{html.escape(caption)}</caption><thead><tr>']
    out += [f"<th>{html.escape(h)}</th>" for h in head]
    out.append("</tr></thead><tbody>")
    for row in rows:
        out.append("<tr>" + "".join(f"<td>{html.escape(c)}</td>" for c in row) + "</tr>")
    out.append("</tbody></table>")
    return "".join(out)


def _page(service: _Service, params: Any) -> tuple[str, int]:
    from .astro import AYANAMSAS
    from .reading import reading
    from .sky import HOUSE_SYSTEMS

    body = ""
    status = 200
    if params.get("date"):
        try:
            b = _Birth(params)
            chart = b.chart(service.sky)
            r = reading(chart, b.aspects, b.name)["reading"]
            svg = chart.to_svg(name=b.name or None, aspects=b.aspects)
            lt = r["local_time"]
            cal = ", Julian calendar" if lt["calendar"] == "julian" else ""
            summary = (f"{lt['local'].replace('T', ' ')} {lt['zone']} (UTC{lt['offset']}"
                       f"{cal}); {r['utc'].replace('T', ' ')} UTC; {b.place.qualified} "
                       f"({b.place.lat:.4f}, {b.place.lon:.4f}); {chart.houses}; "
                       f"{r['zodiac']}; Delta T {r['delta_t']:.1f} s ({r['delta_t_model']})")
            points = [[n, p["text"].strip(), "R" if p["retrograde"] else "", str(p["house"]),
                       f"{p['dec']:+.2f}", f"{p['speed']:+.4f}"] for n, p in r["points"].items()]
            houses = [[str(c["house"]), c["text"].strip()] for c in r["cusps"]]
            aspects = [[a["p1"], a["kind"], a["p2"], f"{a['orb']:.2f}",
                        "applying" if a["applying"] else "separating"] for a in r["aspects"]]
            try:
                transits = service.transits({**dict(params), "days": "30"})
                transit_rows = [[t["local"], t["body"], t["aspect"], t["natal"]]
                                for t in transits]
            except ValueError as exc:
                transit_rows = [[str(exc), "", "", ""]]
            this_year = _dt.date.today().year
            eclipses = service.eclipses({"place": b.place.qualified, "start": str(this_year),
                                         "end": str(this_year + 4)}) \
                if b.place.geonameid else service.eclipses(
                    {"lat": str(b.place.lat), "lon": str(b.place.lon),
                     "start": str(this_year), "end": str(this_year + 4)})
            eclipse_rows = [[e["local"], f"{e['type']} {e['kind']}", e["seen_as"],
                             f"{e['magnitude']:.3f}"] for e in eclipses]
            body = (f'<p id="summary">{html.escape(summary)}</p><div id="wheel">{svg}</div>'
                    '<div class="tables">'
                    + _table("points", "Points", ["point", "position", "R", "house",
                                                  "declination", "motion/day"], points)
                    + _table("houses", "Houses", ["house", "cusp"], houses)
                    + _table("aspects", "Aspects", ["point", "aspect", "point", "orb",
                                                    ""], aspects)
                    + _table("transits", "Transits of the coming 30 days",
                             ["local time", "transiting", "aspect", "natal"], transit_rows)
                    + _table("eclipses", f"Eclipses seen from {b.place.name}, "
                                         f"{this_year}-{this_year + 4}",
                             ["local time", "eclipse", "seen as", "magnitude"], eclipse_rows)
                    + "</div>")
        except (ValueError, TypeError, OverflowError) as exc:
            body = f'<p class="error" id="error">{html.escape(str(exc))}</p>'
            status = 400

    def value(name: str, default: str = "") -> str:
        v = params.get(name) or default
        return html.escape(str(v)[:_MAX_TEXT], quote=True)

    chosen = params.get("houses") or "P"
    house_opts = "".join(f'<option value="{k}"{" selected" if k == chosen else ""}>{v}</option>'
                         for k, v in HOUSE_SYSTEMS.items())
    zchosen = params.get("zodiac") or "tropical"
    zodiac_opts = "".join(f'<option value="{z}"{" selected" if z == zchosen else ""}>{z}</option>'
                          for z in ("tropical", *AYANAMSAS))
    return _PAGE.format(name=value("name"), date=value("date"), time=value("time", "12:00"),
                        place=value("place"), houses=house_opts, zodiacs=zodiac_opts,
                        body=body, attribution=html.escape(_attribution()[:-1])), status


# --------------------------------------------------------------------------------------
# OpenAPI

_BIRTH_PARAMETERS: list[dict[str, Any]] = [
    {"name": "date", "in": "query", "required": True, "schema": {"type": "string"},
     "description": "the local day, YYYY-MM-DD (in the calendar given)"},
    {"name": "time", "in": "query", "schema": {"type": "string", "default": "12:00"},
     "description": "the local clock time, HH:MM or HH:MM:SS"},
    {"name": "place", "in": "query", "schema": {"type": "string"},
     "description": "the place by name ('Rome', 'Springfield, US-IL'); or lat and lon"},
    {"name": "lat", "in": "query", "schema": {"type": "number"},
     "description": "latitude in degrees north, [-90, 90]"},
    {"name": "lon", "in": "query", "schema": {"type": "number"},
     "description": "longitude in degrees east, [-180, 360)"},
    {"name": "tz", "in": "query", "schema": {"type": "string"},
     "description": "zone of the clock: an IANA name or LMT (default: the place's zone)"},
    {"name": "calendar", "in": "query", "schema": {"type": "string", "default": "gregorian"},
     "description": "gregorian, julian, auto or a country code (its switch)"},
    {"name": "houses", "in": "query", "schema": {"type": "string", "default": "P"},
     "description": "house system, by letter or name"},
    {"name": "zodiac", "in": "query", "schema": {"type": "string", "default": "tropical"},
     "description": "tropical or an ayanamsa name"},
    {"name": "polar", "in": "query", "schema": {"type": "string", "enum": ["porphyry"]},
     "description": "Porphyry cusps above the polar circles"},
    {"name": "aspects", "in": "query", "schema": {"type": "string", "default": "major"},
     "description": "major, all, none, or aspect names separated by commas"},
    {"name": "name", "in": "query", "schema": {"type": "string"},
     "description": "the chart's name"},
]

_ERROR = {"description": "a bad argument or a request beyond a bound: the message",
          "content": {"application/json": {"schema": {
              "type": "object", "properties": {"error": {"type": "string"}}}}}}


def _ok(description: str, kind: str = "application/json") -> dict[str, Any]:
    return {"200": {"description": description, "content": {kind: {}}}, "400": _ERROR}


def openapi() -> dict[str, Any]:
    """The OpenAPI 3.1 description of the JSON API."""
    return {
        "openapi": "3.1.0",
        "info": {"title": "Orrim charts", "version": "1",
                 "description": "Charts, transits and eclipses on JPL's DE440. " + _attribution()},
        "paths": {
            "/api/places": {"get": {"summary": "places whose name starts with q",
                                    "parameters": [
                                        {"name": "q", "in": "query", "required": True,
                                         "schema": {"type": "string"}},
                                        {"name": "limit", "in": "query",
                                         "schema": {"type": "integer", "minimum": 1,
                                                    "maximum": 100, "default": 10}}],
                                    "responses": _ok("the places, most populous first")}},
            "/api/chart": {"get": {"summary": "a chart and its reading",
                                   "parameters": _BIRTH_PARAMETERS,
                                   "responses": _ok("the chart (every field) and its reading")}},
            "/api/chart.svg": {"get": {"summary": "the chart's wheel",
                                       "parameters": _BIRTH_PARAMETERS + [
                                           {"name": "theme", "in": "query",
                                            "schema": {"type": "string",
                                                       "enum": ["light", "dark"]}}],
                                       "responses": _ok("the wheel", "image/svg+xml")}},
            "/api/transits": {"get": {"summary": "transits to the chart's planets",
                                      "parameters": _BIRTH_PARAMETERS + [
                                          {"name": "days", "in": "query",
                                           "schema": {"type": "integer", "minimum": 1,
                                                      "maximum": MAX_TRANSIT_DAYS,
                                                      "default": 30}},
                                          {"name": "from", "in": "query",
                                           "schema": {"type": "string"},
                                           "description": "first day, YYYY-MM-DD UTC "
                                                          "(default now)"}],
                                      "responses": _ok("exact transits in time order")}},
            "/api/eclipses": {"get": {"summary": "eclipses seen from a place",
                                      "parameters": [p for p in _BIRTH_PARAMETERS
                                                     if p["name"] in ("place", "lat", "lon")]
                                      + [{"name": "start", "in": "query",
                                          "schema": {"type": "integer"}},
                                         {"name": "end", "in": "query",
                                          "schema": {"type": "integer"},
                                          "description": f"at most {MAX_ECLIPSE_YEARS} "
                                                         "years after start"}],
                                      "responses": _ok("solar eclipses seen from the "
                                                       "place and lunar eclipses")}},
            "/api/positions": {"get": {"summary": "the bodies' longitudes over a span",
                                       "parameters": [
                                           {"name": "start", "in": "query", "required": True,
                                            "schema": {"type": "string"}},
                                           {"name": "days", "in": "query",
                                            "schema": {"type": "number", "default": 1}},
                                           {"name": "step_hours", "in": "query",
                                            "schema": {"type": "number", "default": 1}}],
                                       "responses": _ok(f"at most {MAX_RECORDS} records")}},
        },
    }


def _attribution() -> str:
    from .places import ATTRIBUTION

    return ATTRIBUTION + "."


# --------------------------------------------------------------------------------------
# The application


def create_app(sky: Sky | None = None) -> Starlette:
    """The Starlette application: the page at /, the API under /api, /openapi.json. It
    opens the default Sky on first use unless ``sky`` is given."""
    from starlette.applications import Starlette
    from starlette.responses import HTMLResponse, JSONResponse
    from starlette.responses import Response as PlainResponse
    from starlette.routing import Route

    service = _Service(sky)

    def answer(work: Any, request: Request, kind: str = "json") -> Response:
        try:
            result = work(request.query_params)
        except (ValueError, TypeError, OverflowError) as exc:
            # An argument that cannot be used (an overflow, too, comes from one).
            return JSONResponse({"error": str(exc)}, status_code=400)
        if kind == "svg":
            return PlainResponse(result, media_type="image/svg+xml")
        return PlainResponse(json.dumps(result, ensure_ascii=False),
                             media_type="application/json")

    def page(request: Request) -> Response:
        text, status = _page(service, request.query_params)
        return HTMLResponse(text, status_code=status)

    def places(request: Request) -> Response:
        def work(params: Any) -> list[dict[str, Any]]:
            from .places import search

            limit = _integer(params, "limit", 10, 1, 100)
            return [p.to_dict() | {"qualified": p.qualified}
                    for p in search(_arg(params, "q", "") or "", limit)]
        return answer(work, request)

    def chart(request: Request) -> Response:
        return answer(service.chart, request)

    def chart_svg(request: Request) -> Response:
        return answer(service.svg, request, "svg")

    def transits(request: Request) -> Response:
        return answer(service.transits, request)

    def eclipses(request: Request) -> Response:
        return answer(service.eclipses, request)

    def positions(request: Request) -> Response:
        return answer(service.positions, request)

    def schema(request: Request) -> Response:
        return JSONResponse(openapi())

    routes = [Route("/", page), Route("/api/places", places), Route("/api/chart", chart),
              Route("/api/chart.svg", chart_svg), Route("/api/transits", transits),
              Route("/api/eclipses", eclipses), Route("/api/positions", positions),
              Route("/openapi.json", schema)]
    return Starlette(routes=routes)


def serve(host: str = "127.0.0.1", port: int = 8000) -> None:
    """Runs the application with uvicorn on ``host`` and ``port`` (loopback unless told
    otherwise) until interrupted."""
    try:
        import uvicorn
    except ImportError:
        raise ValueError("the web page needs the web extra: pip install 'orrim[web]' "
                         "(Starlette and uvicorn)") from None
    if not 0 <= port <= 65535:
        raise ValueError(f"port must be within 0..65535, got {port}")
    uvicorn.run(create_app(), host=host, port=port, log_level="warning")
