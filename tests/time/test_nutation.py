"""IAU 2000A nutation from host-registered tables: registration, evaluation against an
independent NumPy evaluation of the same rows and against pyerfa, memo and thread safety."""

import os
import subprocess
import sys
import textwrap

import erfa
import numpy as np
import pytest

from support.threads import run_threads

J2000 = 2451545.0
CENTURY = 36525.0
ARCSEC = 4.84813681109536e-6
MICRO_ARCSEC = 4.84813681109536e-12
TWO_PI = 6.283185307179586
DEG_TO_UAS = 3.6e9


def fundamental_arguments(t):
    """The 14 fundamental arguments (radians) at T centuries TT."""
    t2, t3, t4 = t * t, t**3, t**4
    lunisolar = np.array(
        [
            485868.249036 + 1717915923.2178 * t + 31.8792 * t2 + 0.051635 * t3 - 0.0002447 * t4,
            1287104.793048 + 129596581.0481 * t - 0.5532 * t2 + 0.000136 * t3 - 1.149e-5 * t4,
            335779.526232 + 1739527262.8478 * t - 12.7512 * t2 - 0.001037 * t3 + 4.17e-6 * t4,
            1072260.703692 + 1602961601.209 * t - 6.3706 * t2 + 0.006593 * t3 - 3.169e-5 * t4,
            450160.398036 - 6962890.5431 * t + 7.4722 * t2 + 0.007702 * t3 - 5.939e-5 * t4,
        ]
    )
    planetary = np.mod(
        [
            4.402608842 + 2608.7903141574 * t,
            3.176146697 + 1021.3285546211 * t,
            1.753470314 + 628.3075849991 * t,
            6.203480913 + 334.06124267 * t,
            0.599546497 + 52.9690962641 * t,
            0.874016757 + 21.329910496 * t,
            5.481293872 + 7.4781598567 * t,
            5.311886287 + 3.8133035638 * t,
            0.02438175 * t + 5.38691e-6 * t2,
        ],
        TWO_PI,
    )
    return np.concatenate([lunisolar * ARCSEC, planetary])


def reference_nutation(tables, jd_tt):
    """(dpsi, deps) in degrees: every row's s*sin(arg) + c*cos(arg), the rows after the
    j=0 count multiplied by T; rows may give fewer than 14 multipliers."""
    ls_terms, pl_terms, ls_j0, pl_j0 = tables
    t = (jd_tt - J2000) / CENTURY
    args = fundamental_arguments(t)
    out = []
    for rows, j0 in ((ls_terms, ls_j0), (pl_terms, pl_j0)):
        multipliers = np.zeros((len(rows), 14))
        for i, row in enumerate(rows):
            multipliers[i, : len(row) - 2] = row[2:]
        coefficients = np.array([row[:2] for row in rows], dtype=float)
        angle = multipliers @ args
        terms = coefficients[:, 0] * np.sin(angle) + coefficients[:, 1] * np.cos(angle)
        weight = np.where(np.arange(len(rows)) < j0, 1.0, t)
        out.append(np.degrees(np.sum(terms * weight) * MICRO_ARCSEC))
    return np.array(out)


# A small synthetic pair of series: short rows, multipliers beyond any in the IERS
# tables, a row without any argument (a constant), and j=1 rows.
SYNTHETIC = (
    [
        [-17206424.18, 3338.6, 0, 0, 0, 0, 1],
        [1.5e5, -2.0e3, 0, 1],
        [250.0, 40.0, 0, 0, 0, 0, 0, 0, 45, -40, 3],
        [12.5, -40.0, 0, 0],
        [-17418.82, 2.9, 0, 0, 0, 0, 1],
    ],
    [[1537.7, 9205233.1, 0, 0, 0, 0, 1], [-3.0, 22.5, 1, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1]],
    4,
    1,
)

REAL_EPOCHS = [J2000] + list(np.linspace(2378496.5, 2524593.5, 25))  # 1800 .. 2200
DISTANT_CENTURIES = [-50.0, -31.7, -10.0, 10.0, 33.3, 50.0]


@pytest.fixture
def restore_real_tables(native, nutation_tables):
    """For tests that register other tables: the real ones are registered again after."""
    yield
    native.set_nutation_2000a_tables(*nutation_tables)


def test_unregistered_module_reports_missing_tables():
    code = textwrap.dedent(
        """
        import _orrim_native as n
        print(n.nutation_2000r06_series_ready())
        try:
            n.nutation_2000a(2451545.0)
        except RuntimeError as e:
            print(e)
        n.set_nutation_2000a_tables([[1.0, 2.0, 1]], [[3.0, 4.0, 1]], 1, 1)
        print(n.nutation_2000r06_series_ready())
        """
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run(
        [sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True
    ).stdout.splitlines()
    assert out == ["False", "Native IERS 2000_R06 nutation tables are not registered", "True"]


@pytest.mark.parametrize("jd_tt", REAL_EPOCHS)
def test_real_tables_match_independent_evaluation_1800_2200(native, nutation_tables, jd_tt):
    got = np.array(native.nutation_2000a(jd_tt))
    assert np.abs(got - reference_nutation(nutation_tables, jd_tt)).max() * DEG_TO_UAS < 2e-5


@pytest.mark.parametrize("centuries", DISTANT_CENTURIES)
def test_real_tables_match_independent_evaluation_far_from_j2000(
    native, nutation_tables, centuries
):
    jd_tt = J2000 + centuries * CENTURY + 0.123
    got = np.array(native.nutation_2000a(jd_tt))
    assert np.abs(got - reference_nutation(nutation_tables, jd_tt)).max() * DEG_TO_UAS < 5e-4


def test_real_tables_against_pyerfa_iau2006_2000a(native, nutation_tables):
    def difference_uas(jd_tt):
        return (np.array(native.nutation_2000a(jd_tt)) - np.degrees(erfa.nut06a(jd_tt, 0.0))) * (
            DEG_TO_UAS
        )

    assert np.abs(difference_uas(J2000)).max() < 0.05
    worst = max(np.abs(difference_uas(jd)).max() for jd in np.linspace(2378496.5, 2524593.5, 201))
    assert worst < 15.0


def test_synthetic_tables_with_short_rows_large_multipliers_and_j1_rows(
    native, restore_real_tables
):
    native.set_nutation_2000a_tables(*SYNTHETIC)
    for jd_tt in (J2000, 2460000.5, J2000 - 20 * CENTURY):
        got = np.array(native.nutation_2000a(jd_tt))
        np.testing.assert_allclose(got, reference_nutation(SYNTHETIC, jd_tt), rtol=1e-12, atol=0)


def test_accepts_full_rows_and_j0_count_equal_to_rows(native, restore_real_tables):
    full_row = [1.0, 2.0] + [1] * 14
    native.set_nutation_2000a_tables([full_row], [full_row, full_row], 1, 2)
    assert native.nutation_2000r06_series_ready()


BAD_TABLES = [
    (
        "row of two entries",
        ([[1.0, 2.0]], [[1.0, 2.0, 1]], 1, 1),
        RuntimeError,
        "Nutation term rows must contain at least 3 entries",
    ),
    (
        "row of 15 multipliers",
        ([[1.0, 2.0] + [1] * 15], [[1.0, 2.0, 1]], 1, 1),
        RuntimeError,
        "Nutation term rows exceed the supported 14 arguments",
    ),
    (
        "short obliquity row",
        ([[1.0, 2.0, 1]], [[1.0]], 1, 1),
        RuntimeError,
        "Nutation term rows must contain at least 3 entries",
    ),
    (
        "empty longitude table",
        ([], [[1.0, 2.0, 1]], 0, 1),
        ValueError,
        "longitude nutation table is empty",
    ),
    (
        "empty obliquity table",
        ([[1.0, 2.0, 1]], [], 1, 0),
        ValueError,
        "obliquity nutation table is empty",
    ),
    (
        "longitude j0 count beyond rows",
        ([[1.0, 2.0, 1]], [[1.0, 2.0, 1]], 2, 1),
        ValueError,
        "longitude j=0 count exceeds table size",
    ),
    (
        "obliquity j0 count beyond rows",
        ([[1.0, 2.0, 1]], [[1.0, 2.0, 1]], 1, 2),
        ValueError,
        "obliquity j=0 count exceeds table size",
    ),
    (
        "float multiplier",
        ([[1.0, 2.0, 1.5]], [[1.0, 2.0, 1]], 1, 1),
        TypeError,
        "integer",
    ),
    (
        "multiplier beyond 32 bits",
        ([[1.0, 2.0, 2**31]], [[1.0, 2.0, 1]], 1, 1),
        OverflowError,
        "too large",
    ),
    (
        "text coefficient",
        ([["a", 2.0, 1]], [[1.0, 2.0, 1]], 1, 1),
        TypeError,
        "real number",
    ),
    ("row without a length", ([7], [[1.0, 2.0, 1]], 1, 1), TypeError, "has no len"),
    ("negative j0 count", ([[1.0, 2.0, 1]], [[1.0, 2.0, 1]], -1, 1), TypeError, "incompatible"),
]


@pytest.mark.parametrize(
    "arguments, error, message", [case[1:] for case in BAD_TABLES], ids=[c[0] for c in BAD_TABLES]
)
def test_rejected_tables_leave_registration_unchanged(
    native, nutation_tables, arguments, error, message
):
    before = native.nutation_2000a(2460123.25)
    with pytest.raises(error, match=message) as info:
        native.set_nutation_2000a_tables(*arguments)
    if error in (RuntimeError, ValueError):
        assert str(info.value) == message
    assert native.nutation_2000r06_series_ready()
    # A fresh epoch (no memo) and the memoised one both still use the real tables.
    assert native.nutation_2000a(2460123.25) == before
    fresh = 2460123.75
    np.testing.assert_allclose(
        native.nutation_2000a(fresh), reference_nutation(nutation_tables, fresh), rtol=1e-12
    )


def test_reregistration_recomputes_memoised_epochs(native, nutation_tables, restore_real_tables):
    jd_tt = 2459000.5
    first = native.nutation_2000a(jd_tt)
    assert native.nutation_2000a(jd_tt) == first
    native.set_nutation_2000a_tables(*SYNTHETIC)
    np.testing.assert_allclose(
        native.nutation_2000a(jd_tt), reference_nutation(SYNTHETIC, jd_tt), rtol=1e-12
    )
    native.set_nutation_2000a_tables(*nutation_tables)
    assert native.nutation_2000a(jd_tt) == first


def test_nan_epoch_gives_nan(native, nutation_tables):
    assert all(np.isnan(native.nutation_2000a(float("nan"))))


def test_concurrent_threads_agree_with_sequential_calls(native, nutation_tables):
    epochs = [2451545.0 + 13.7 * i for i in range(40)]
    expected = [native.nutation_2000a(jd) for jd in epochs]

    def work(k):
        # Each thread walks the epochs in its own order, past its memo's eight slots.
        order = epochs[k:] + epochs[:k]
        return {jd: native.nutation_2000a(jd) for jd in order for _ in range(2)}

    results, _ = run_threads(4, work)
    for k in range(4):
        assert [results[k][jd] for jd in epochs] == expected


def test_epoch_cache_starts_empty(native):
    cache = native.NutationEpochCache()
    assert cache.size == 0
    with pytest.raises(AttributeError):
        cache.size = 1


def test_runtime_avx2_flag_matches_the_processor(native):
    flag = native._runtime_avx2_available()
    assert isinstance(flag, bool)
    try:
        with open("/proc/cpuinfo") as f:
            flags = next(line for line in f if line.startswith("flags")).split()
    except (OSError, StopIteration):
        pytest.skip("no /proc/cpuinfo flags")
    assert flag == ("avx2" in flags)
