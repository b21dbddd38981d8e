"""Birth places by name (orrim.places) and birth times as records give them
(orrim.calendars, Time.civil's tz="LMT", calendar= and place=)."""

from __future__ import annotations

import datetime as dt

import pytest
import swisseph as swe
import tzfpy

import orrim
from orrim import birth, calendars, places
from orrim.time import Time

# Capitals, small towns, places at the edges of zones, and names qualified because
# several places bear them.
PLACES = [
    ("Rome", "IT"), ("Paris", "FR"), ("London", "GB"), ("Berlin", "DE"), ("Madrid", "ES"),
    ("Tokyo", "JP"), ("Canberra", "AU"), ("Ottawa", "CA"), ("Washington, US-DC", "US"),
    ("Buenos Aires", "AR"), ("Cairo", "EG"), ("Nairobi", "KE"), ("New Delhi", "IN"),
    ("Beijing", "CN"), ("Moscow", "RU"), ("Mexico City", "MX"), ("Kathmandu", "NP"),
    ("Tehran", "IR"), ("Reykjavik", "IS"), ("Ulm", "DE"), ("Weil der Stadt", "DE"),
    ("Stratford-upon-Avon", "GB"), ("Votkinsk", "RU"), ("Alice Springs", "AU"),
    ("Ushuaia", "AR"), ("Nuuk", "GL"), ("Springfield, US-IL", "US"),
    ("Paris, US-TX", "US"), ("Portland, US-OR", "US"), ("Kingston, JM", "JM"),
]


@pytest.mark.parametrize(("name", "country"), PLACES)
def test_zone_of_each_place_agrees_with_the_boundaries(name, country):
    p = places.find(name)
    assert p.country == country
    assert p.tz == tzfpy.get_tz(p.lon, p.lat)
    assert places.find(p.qualified) == p


def test_lookups_and_their_errors():
    rome = places.find("rome")
    assert (rome.name, rome.country, rome.tz) == ("Rome", "IT", "Europe/Rome")
    assert rome.population > 1_000_000
    assert places.find("Rome, Italy") == rome
    assert places.find("München") == places.find("Munich")     # alternate names
    assert places.find("Zurich").name == "Zürich"                 # accents ignored
    il = places.find("Springfield, US-IL")
    assert (il.admin1, il.tz) == ("IL", "America/Chicago")
    assert [p.admin1 for p in places.find_all("Springfield, US")][:3] == ["MO", "MA", "IL"]
    assert places.search("Bolog", 3)[0].name == "Bologna"
    with pytest.raises(ValueError) as err:
        places.find("Springfield")
    assert str(err.value).startswith("21 places are named 'Springfield': Springfield, "
                                     "US-MO (population 170188); Springfield, US-MA")
    assert str(err.value).endswith("; and 9 more; qualify the name with its country and "
                                   "division, e.g. 'Springfield, US-MO'")
    cases = [
        ("Xyzzyville", "no place named 'Xyzzyville' in the gazetteer (GeoNames' places of "
         "1000 or more inhabitants); check the spelling, or give the coordinates with "
         "orrim.places.at(lat, lon)"),
        ("Rome, Atlantis", "unknown country 'Atlantis' in 'Rome, Atlantis': give an ISO "
         "3166 code ('IT'), a country's name ('Italy') or a code with a division ('US-IL')"),
        (" , IT", "no place name in ' , IT' (want e.g. 'Rome' or 'Springfield, US-IL')"),
        ("Springfield, IL", "no place named 'Springfield, IL' in the gazetteer (GeoNames' "
         "places of 1000 or more inhabitants); check the spelling, or give the coordinates "
         "with orrim.places.at(lat, lon); IL is read as a country: did you mean "
         "'Springfield, US-IL'?"),
    ]
    for query, message in cases:
        with pytest.raises(ValueError) as err:
            places.find(query)
        assert str(err.value) == message
    with pytest.raises(TypeError, match="a place's name must be a str, got int"):
        places.find(5)  # type: ignore[arg-type]


def test_places_from_coordinates():
    p = places.at(48.4, 9.99)
    assert (p.tz, p.lat, p.lon) == ("Europe/Berlin", 48.4, 9.99)
    assert places.at(40.0, 350.0).lon == -10.0
    for lat, lon, message in ((91.0, 0.0, "latitude must be within [-90, 90] degrees, got 91.0"),
                              (0.0, 360.0,
                               "longitude must be within [-180, 360) degrees, got 360.0"),
                              (0.0, float("nan"),
                               "longitude must be within [-180, 360) degrees, got nan")):
        with pytest.raises(ValueError) as err:
            places.at(lat, lon)
        assert str(err.value) == message


def test_calendar_conversions():
    # The reform: Julian 1582-10-04 was followed by Gregorian 1582-10-15.
    assert calendars.julian_to_gregorian(1582, 10, 5) == (1582, 10, 15)
    assert calendars.gregorian_to_julian(2000, 1, 1) == (1999, 12, 19)
    assert calendars.julian_to_gregorian(1700, 2, 29) == (1700, 3, 11)   # Julian leap day
    for y in range(1500, 1950, 7):
        for m, d in ((1, 1), (2, 28), (3, 1), (12, 31)):
            assert calendars.gregorian_to_julian(*calendars.julian_to_gregorian(y, m, d)) \
                == (y, m, d)
    assert calendars.to_gregorian(1752, 9, 2, "GB") == ((1752, 9, 13), "julian")
    assert calendars.to_gregorian(1752, 9, 14, "GB") == ((1752, 9, 14), "gregorian")
    assert calendars.to_gregorian(1600, 1, 1, dt.date(1700, 3, 1)) == ((1600, 1, 11), "julian")


def test_birth_time_errors():
    cases = [
        (lambda: Time.civil(1990, 5, 1, 12), "Time.civil needs the zone of the clock: "
         "tz='Europe/Rome' (an IANA name), tz='LMT' with lon= (local mean time), or place="),
        (lambda: Time.civil(1800, 1, 1, tz="LMT"), "tz='LMT' needs the longitude of the "
         "birth place: lon= (degrees east) or place="),
        (lambda: Time.civil(1800, 1, 1, tz="Europe/Rome", lon=12.0), "lon is the longitude "
         "of local mean time: give it with tz='LMT', not with tz='Europe/Rome'"),
        (lambda: Time.civil(1800, 1, 1, tz="LMT", lon=360.0),
         "longitude must be within [-180, 360) degrees east, got 360.0"),
        (lambda: Time.civil(1582, 10, 10, tz="LMT", lon=12.0, calendar="auto"),
         "date 1582-10-10 does not exist in a calendar switching to the Gregorian on "
         "1582-10-15: the Julian 1582-10-04 was followed by the Gregorian 1582-10-15"),
        (lambda: Time.civil(1700, 2, 29, tz="LMT", lon=12.0),
         "day must be in 1..28 for 1700-02 of the Gregorian calendar, got 29"),
        (lambda: Time.civil(1800, 1, 1, tz="LMT", lon=0.0, calendar="mayan"),
         "unknown calendar 'mayan': want 'gregorian', 'julian', 'auto' (the switch of "
         "1582-10-15), a datetime.date of the first Gregorian day, or a country code of "
         "BG, DK, ES, FI, FR, GB, GR, HU, IE, IT, NO, PL, PT, RU, SE, US"),
    ]
    for make, message in cases:
        with pytest.raises(ValueError) as err:
            make()
        assert str(err.value) == message
    import numpy as np

    with pytest.raises(TypeError) as err:
        Time.civil(np.array([1800, 1801]), 1, 1, tz="LMT", lon=0.0)
    assert str(err.value) == ("local mean time, calendar= and place= read one date and time "
                              "(scalars); call Time.civil once per record for arrays")


# Births of the sixteenth to nineteenth centuries as published: the date in the calendar
# of their country (Julian), the clock in local mean time of the birth place.
HISTORICAL = [
    ("Galileo Galilei, Pisa", (1564, 2, 15, 15, 30), 10.40, "julian"),
    ("Johannes Kepler, Weil der Stadt", (1571, 12, 27, 14, 30), 8.87, "julian"),
    ("Tycho Brahe, Knutstorp", (1546, 12, 14, 10, 47), 13.10, "julian"),
    ("Isaac Newton, Woolsthorpe", (1642, 12, 25, 1, 38), -0.63, "GB"),
    ("George Washington, Popes Creek", (1732, 2, 11, 10, 0), -76.92, "US"),
    ("Emanuel Swedenborg, Stockholm", (1688, 1, 29, 5, 30), 18.07, "SE"),
    ("Peter the Great, Moscow", (1672, 5, 30, 1, 0), 37.62, "RU"),
    ("Alexander Pushkin, Moscow", (1799, 5, 26, 11, 15), 37.62, "RU"),
    ("Pyotr Tchaikovsky, Votkinsk", (1840, 4, 25, 10, 0), 54.12, "RU"),
    ("Fyodor Dostoevsky, Moscow", (1821, 10, 30, 11, 0), 37.62, "julian"),
]


@pytest.mark.parametrize(("who", "when", "lon", "calendar"), HISTORICAL)
def test_lmt_and_julian_births_agree_with_swisseph(who, when, lon, calendar):
    y, mo, d, h, mi = when
    t = Time.civil(y, mo, d, h, mi, tz="LMT", lon=lon, calendar=calendar)
    ref = swe.julday(y, mo, d, h + mi / 60.0 - lon / 15.0, swe.JUL_CAL)
    assert abs(t.jd_ut1 - ref) * 86400.0 < 1e-3, who
    lt = birth.local_time(y, mo, d, h, mi, tz="LMT", lon=lon, calendar=calendar)
    assert (lt.calendar, lt.zone, lt.offset_s) == ("julian", "LMT", lon * 240.0)


def test_chart_of_a_place_carries_its_local_time():
    sky = orrim.Sky()
    lt = birth.local_time(1879, 3, 14, 11, 30, tz="LMT", place="Ulm")
    chart = sky.chart(lt, place="Ulm", houses="P")
    assert chart.extras["local_time"] == {
        "local": "1879-03-14T11:30:00", "zone": "LMT", "offset_s": 9.99155 * 240.0,
        "offset": "+00:39:58", "calendar": "gregorian", "lmt_lon": 9.99155,
        "utc": "1879-03-14T10:50:02"}
    assert chart.extras["place"]["name"] == "Ulm"
    zone = sky.chart(Time.civil(1965, 3, 10, 14, 30, place="Rome"), place="Rome")
    assert zone.extras["local_time"]["local"] == "1965-03-10T14:30:00"
    assert zone.extras["local_time"]["offset"] == "+01:00"
    for kwargs, message in (({}, "sky.chart needs the site: lat= and lon= (degrees), or "
                                 "place="),
                            ({"place": "Rome", "lat": 1.0}, "sky.chart takes the site as "
                             "lat and lon or as place, not both")):
        with pytest.raises(ValueError) as err:
            sky.chart(lt, **kwargs)
        assert str(err.value) == message
