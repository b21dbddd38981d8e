"""The local web application (orrim.web), served by uvicorn on 127.0.0.1 on a free port:
its JSON API with every refusal and its message, and the page driven in headless
Chromium (Debian's package, through Playwright): the form filled, the place found as
it is typed, the chart submitted, the wheel's labels and the tables read back."""

from __future__ import annotations

import shutil
import socket
import threading
import time

import httpx
import pytest
import uvicorn

import orrim
from orrim.web import create_app


@pytest.fixture(scope="module")
def server():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    config = uvicorn.Config(create_app(orrim.Sky()), log_level="warning")
    srv = uvicorn.Server(config)
    thread = threading.Thread(target=srv.run, kwargs={"sockets": [sock]}, daemon=True)
    thread.start()
    deadline = time.monotonic() + 30.0
    while not srv.started:
        assert time.monotonic() < deadline, "the server did not start within 30 s"
        time.sleep(0.05)
    yield f"http://127.0.0.1:{port}"
    srv.should_exit = True
    thread.join(timeout=10.0)
    sock.close()


def get(base, path, **params):
    return httpx.get(base + path, params=params, timeout=60.0)


def test_chart_api_gives_the_reading(server):
    r = get(server, "/api/chart", date="1879-03-14", time="11:30", place="Ulm", tz="LMT",
            name="Albert Einstein")
    assert r.status_code == 200
    data = r.json()
    reading = data["reading"]
    assert reading["name"] == "Albert Einstein"
    assert reading["local_time"]["local"] == "1879-03-14T11:30:00"
    assert reading["local_time"]["offset"] == "+00:39:58"
    assert reading["place"]["name"] == "Ulm"
    assert reading["points"]["Sun"]["sign"] == "Pisces" and reading["points"]["Sun"]["house"] == 10
    assert reading["angles"]["Ascendant"]["sign"] == "Cancer"
    # the same chart as the library's
    lt = orrim.birth.local_time(1879, 3, 14, 11, 30, tz="LMT", place="Ulm")
    assert data["asc"] == orrim.Sky().chart(lt, place="Ulm").asc
    svg = get(server, "/api/chart.svg", date="1879-03-14", time="11:30", place="Ulm",
              theme="dark")
    assert svg.status_code == 200 and svg.headers["content-type"] == "image/svg+xml"
    assert svg.text.startswith("<svg") and 'fill="#1b1d24"' in svg.text


def test_places_transits_eclipses_and_schema(server):
    found = get(server, "/api/places", q="Bolog", limit="3").json()
    assert found[0]["qualified"] == "Bologna, IT-05" and len(found) == 3
    transits = get(server, "/api/transits", date="1879-03-14", time="11:30", place="Ulm",
                   **{"from": "2027-01-01"}, days="10").json()
    assert transits and all(t["time"] < "2027-01-11" for t in transits)
    assert {t["body"] for t in transits} <= set(orrim.sky.BODY_NAMES)
    eclipses = get(server, "/api/eclipses", place="Madrid", start="2026", end="2026").json()
    solar = [e for e in eclipses if e["type"] == "solar"]
    assert [(e["time"][:10], e["seen_as"]) for e in solar] == [("2026-08-12", "partial")]
    schema = get(server, "/openapi.json").json()
    assert schema["openapi"].startswith("3.")
    assert set(schema["paths"]) == {"/api/places", "/api/chart", "/api/chart.svg",
                                    "/api/transits", "/api/eclipses", "/api/positions"}
    rows = get(server, "/api/positions", start="2026-01-01", days="1", step_hours="6").json()
    assert len(rows["jd_tt"]) == 5 and len(rows["lon"]["Mars"]) == 5


@pytest.mark.parametrize(("path", "params", "message"), [
    ("/api/chart", {"place": "Rome"}, "date is required: the day, YYYY-MM-DD"),
    ("/api/chart", {"date": "1990-02-30", "place": "Rome"},
     "day must be in 1..28 for 1990-02 of the Gregorian calendar, got 30"),
    ("/api/chart", {"date": "yesterday", "place": "Rome"},
     "date must be YYYY-MM-DD, got 'yesterday'"),
    ("/api/chart", {"date": "1990-01-01", "time": "25:00", "place": "Rome"},
     "hour must be in 0..23, got 25"),
    ("/api/chart", {"date": "1990-01-01"},
     "place is required: a name such as 'Rome' or 'Springfield, US-IL', or lat and lon"),
    ("/api/chart", {"date": "1990-01-01", "place": "Springfield"},
     "21 places are named 'Springfield'"),
    ("/api/chart", {"date": "1990-01-01", "lat": "10", "lon": "400"},
     "lon must be within [-180, 360) degrees, got 400"),
    ("/api/chart", {"date": "1990-01-01", "lat": "x", "lon": "4"},
     "lat must be a number, got 'x'"),
    ("/api/chart", {"date": "1990-01-01", "place": "Rome", "houses": "Z"},
     "unknown house system"),
    ("/api/chart", {"date": "1990-01-01", "place": "Rome", "zodiac": "galactic"},
     "zodiac must be tropical or one of"),
    ("/api/chart", {"date": "1400-01-01", "place": "Rome"}, "not within"),
    ("/api/chart", {"date": "1990-01-01", "place": "Rome", "tz": "Mars/Base"},
     "unknown time zone 'Mars/Base'"),
    ("/api/chart", {"date": "1990-01-01", "place": "Rome", "name": "x" * 300},
     "name is longer than 200 characters"),
    ("/api/chart.svg", {"date": "1990-01-01", "place": "Rome", "theme": "sepia"},
     "theme must be light or dark, got 'sepia'"),
    ("/api/transits", {"date": "1990-01-01", "place": "Rome", "days": "4000"},
     "days must be within 1..366 (a transit search covers at most a year), got 4000"),
    ("/api/eclipses", {"place": "Rome", "start": "1000", "end": "2500"},
     "an eclipse search covers at most 1000 years, got 1501 (1000 to 2500)"),
    ("/api/eclipses", {"place": "Rome", "start": "2030", "end": "2020"},
     "end (2020) is before start (2030)"),
    ("/api/positions", {"start": "2020-01-01", "days": "1000", "step_hours": "1"},
     "at most 10000 records a request, got 24001 (1000 days every 1 hours)"),
    ("/api/positions", {"start": "2020-01-01", "days": "1e308"},
     "at most 10000 records a request, got too many (1e+308 days every 1 hours)"),
    ("/api/places", {"q": "Rome", "limit": "1000"}, "limit must be within 1..100, got 1000"),
])
def test_every_bad_argument_is_a_400_with_its_message(server, path, params, message):
    r = get(server, path, **params)
    assert r.status_code == 400
    assert message in r.json()["error"]


def test_the_page_in_a_browser(server, monkeypatch):
    from playwright.sync_api import sync_playwright

    browser_path = shutil.which("chromium") or shutil.which("chromium-browser")
    assert browser_path, "Chromium not found: install Debian's 'chromium' package"
    # The browser and Playwright's driver are not ours: the sanitizer runtimes a
    # sanitized test run preloads into Python are kept out of them.
    monkeypatch.delenv("LD_PRELOAD", raising=False)
    with sync_playwright() as p:
        browser = p.chromium.launch(executable_path=browser_path,
                                    args=["--no-sandbox", "--disable-gpu"])
        try:
            page = browser.new_page()
            page.set_default_timeout(30_000)
            page.goto(server + "/")
            page.fill("#name", "Albert Einstein")
            page.fill("#date", "1879-03-14")
            page.fill("#time", "11:30")
            # the place is looked up as it is typed
            page.type("#place", "Ul", delay=20)
            page.wait_for_function(
                "document.querySelectorAll('#place-list option').length > 0")
            options = page.eval_on_selector_all("#place-list option", "os => os.map(o => o.value)")
            assert "Ulm, DE-01" in options
            page.fill("#place", "Ulm, DE-01")
            page.select_option("#houses", "K")
            page.select_option("#zodiac", "tropical")
            page.click("#submit")
            page.wait_for_selector("#wheel svg")
            summary = page.inner_text("#summary")
            assert summary.startswith("1879-03-14 11:30:00 Europe/Berlin (UTC+00:53:28); "
                                      "1879-03-14 10:36:32 UTC; Ulm, DE-01")
            assert "Koch" in summary
            # the wheel's labels: the Sun's glyph, degree and minutes
            sun = page.eval_on_selector_all("#point-Sun text", "ts => ts.map(t => t.textContent)")
            assert sun[0] == "\u2609" and sun[1] == "23\u00b0" and sun[3] == "29\u2032"
            panel = page.eval_on_selector_all("#panel text", "ts => ts.map(t => t.textContent)")
            assert panel[0] == "Albert Einstein" and "houses: Koch" in panel

            def table(ident):
                return page.eval_on_selector_all(
                    f"#{ident} tbody tr",
                    "rows => rows.map(r => Array.from(r.cells).map(c => c.textContent))")

            points = {row[0]: row for row in table("points")}
            assert points["Sun"][1] == "23°29' Pis" and points["Sun"][3] == "10"
            assert points["Uranus"][2] == "R"
            assert len(table("houses")) == 12
            assert any(row[1] == "conjunction" and {row[0], row[2]} == {"Mercury", "Saturn"}
                       for row in table("aspects"))
            assert table("transits") and table("eclipses")
            # a bad request shows its message on the page
            page.goto(server + "/?date=1879-02-30&place=Ulm")
            assert page.inner_text("#error") == ("day must be in 1..28 for 1879-02 of the "
                                                 "Gregorian calendar, got 30")
        finally:
            browser.close()


def test_serve_binds_loopback_by_default():
    from orrim.cli import build_parser

    args = build_parser().parse_args(["serve"])
    assert (args.host, args.port) == ("127.0.0.1", 8000)
