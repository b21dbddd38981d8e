"""sky.timeline: every technique's events in the span, sorted, each the record the
technique itself gives."""

from __future__ import annotations

import pytest

import orrim
from orrim import timeline as TL
from orrim import timelords


@pytest.fixture(scope="module")
def sky():
    return orrim.Sky()


def test_timeline(sky):
    natal = sky.chart(orrim.Time.civil(1965, 3, 10, 14, 30, tz="Europe/Rome"), 41.9, 12.5)
    t0, t1 = orrim.Time.utc(1995, 1, 1), orrim.Time.utc(1997, 1, 1)
    events = sky.timeline(natal, t0, t1)
    assert [e.jd_tt for e in events] == sorted(e.jd_tt for e in events)
    assert {e.kind for e in events} == set(TL.KINDS)
    assert all(t0.jd_tt <= e.jd_tt < t1.jd_tt for e in events)
    returns = [e for e in events if e.kind == "solar return"]
    assert len(returns) == 2 and returns[0].time.iso()[:7] == "1995-03"
    directions = [e.detail for e in events if e.kind == "primary direction"]
    age0 = (t0.jd_tt - natal.time.jd_tt) / 365.24219
    age1 = (t1.jd_tt - natal.time.jd_tt) / 365.24219
    alone = sky.primary_directions(natal, "placidus", "naibod", ages=(age0, age1))
    assert directions == [d for d in alone if t0.jd_tt <= d.jd_tt < t1.jd_tt]
    years = [e.detail for e in events if e.kind == "profection" and e.detail.month is None]
    assert [p.age for p in years] == [30, 31]
    assert years[0] == timelords.profections(natal, 30, 30)[0]
    only = sky.timeline(natal, t0, t1, kinds=["firdaria"])
    assert only and all(e.kind == "firdaria" for e in only)
    with pytest.raises(ValueError, match=r"^t1 must be after t0$"):
        sky.timeline(natal, t1, t0)
    with pytest.raises(ValueError, match=r"^unknown timeline kind 'eclipse'; choose among "):
        sky.timeline(natal, t0, t1, kinds=["eclipse"])
