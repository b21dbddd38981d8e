// Nutation registry and epoch cache: validation only reachable from native callers,
// cache values across registrations, and concurrent cache use.
#include <doctest/doctest.h>

#include <barrier>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "time/nutation.hpp"

using namespace orrim::native;

namespace {

// One longitude and one obliquity row on the lunar node, scaled by `scale`.
void register_node_series(double scale) {
    NutationTerm psi;
    psi.sin_coefficient = -17206424.18 * scale;
    psi.cos_coefficient = 3338.6 * scale;
    psi.multipliers[4] = 1;
    psi.argument_count = 5;
    NutationTerm eps = psi;
    eps.sin_coefficient = 1537.7 * scale;
    eps.cos_coefficient = 9205233.1 * scale;
    set_nutation_2000a_tables({psi}, {eps}, 1, 1);
}

// dpsi of the node series by its formula, radians.
double node_dpsi(double jd_tt, double scale) {
    const double om = nutation_fundamental_arguments((jd_tt - 2451545.0) / 36525.0)[4];
    return (-17206424.18 * std::sin(om) + 3338.6 * std::cos(om)) * scale * 4.84813681109536e-12;
}

std::string message_of(std::vector<NutationTerm> ls, std::vector<NutationTerm> pl,
                       std::size_t ls_j0, std::size_t pl_j0) {
    try {
        set_nutation_2000a_tables(std::move(ls), std::move(pl), ls_j0, pl_j0);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST_CASE("rows with an argument count outside 1..14 are rejected, registry unchanged") {
    register_node_series(1.0);
    const NutationAngles before = nutation(2455000.5);

    NutationTerm good;
    good.multipliers[0] = 1;
    good.argument_count = 1;
    NutationTerm none = good;
    none.argument_count = 0;
    NutationTerm too_many = good;
    too_many.argument_count = 15;

    CHECK(message_of({none}, {good}, 1, 1) == "longitude term has invalid argument count");
    CHECK(message_of({good}, {too_many}, 1, 1) == "obliquity term has invalid argument count");
    CHECK(message_of({good}, {}, 1, 0) == "obliquity nutation table is empty");
    CHECK(nutation(2455000.5) == before);
    CHECK(nutation(2455001.5).first == doctest::Approx(node_dpsi(2455001.5, 1.0)).epsilon(1e-13));
}

TEST_CASE("epoch cache keeps its entries across a new registration") {
    register_node_series(1.0);
    NutationEpochCache cache;
    const double jd = 2458849.5;
    const NutationAngles first = cache.get(jd);
    CHECK(first.first == doctest::Approx(node_dpsi(jd, 1.0)).epsilon(1e-13));
    CHECK(cache.size() == 1);

    register_node_series(2.0);
    CHECK(nutation(jd).first == doctest::Approx(node_dpsi(jd, 2.0)).epsilon(1e-13));
    CHECK(cache.get(jd) == first);
    CHECK(cache.size() == 1);

    SUBCASE("a new epoch takes the new tables") {
        const NutationAngles later = cache.get(jd + 1.0);
        CHECK(later.first == doctest::Approx(node_dpsi(jd + 1.0, 2.0)).epsilon(1e-13));
        CHECK(cache.size() == 2);
    }
    SUBCASE("+0.0 and -0.0 are one epoch") {
        const NutationAngles zero = cache.get(0.0);
        CHECK(cache.get(-0.0) == zero);
        CHECK(cache.size() == 2);
    }
    SUBCASE("a NaN epoch is stored once") {
        CHECK(std::isnan(cache.get(std::nan("")).first));
        CHECK(std::isnan(cache.get(std::nan("")).first));
        CHECK(cache.size() == 2);
    }
}

TEST_CASE("concurrent cache lookups store one value per epoch") {
    register_node_series(1.0);
    NutationEpochCache cache;
    constexpr int kThreads = 4;
    constexpr int kEpochs = 64;
    std::vector<std::vector<NutationAngles>> seen(kThreads, std::vector<NutationAngles>(kEpochs));
    std::vector<std::thread> threads;
    std::barrier start(kThreads); // all threads begin their lookups together
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < kEpochs; ++i) {
                    const int e = (i + 17 * k) % kEpochs;
                    seen[k][e] = cache.get(2451545.0 + 3.25 * e);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    CHECK(cache.size() == kEpochs);
    for (int e = 0; e < kEpochs; ++e) {
        for (int k = 1; k < kThreads; ++k) {
            CHECK(seen[k][e] == seen[0][e]);
        }
        CHECK(cache.get(2451545.0 + 3.25 * e) == seen[0][e]);
    }
}

namespace {

// A few rows of every kind the evaluator meets: the node term, the fortnightly term
// (2F + 2 Omega), a planetary row, a row with a multiplier beyond the power table
// (summed directly) and a t**1 row.
NutationSeries mixed_series() {
    auto row = [](double s, double c, std::initializer_list<std::pair<int, int>> m) {
        NutationTerm t;
        t.sin_coefficient = s;
        t.cos_coefficient = c;
        t.argument_count = 14;
        for (const auto& [slot, mult] : m) {
            t.multipliers[static_cast<std::size_t>(slot)] = mult;
        }
        return t;
    };
    std::vector<NutationTerm> psi{row(-17206424.18, 3338.6, {{4, 1}}),
                                  row(-227641.81, 575.0, {{2, 2}, {4, 2}}),
                                  row(1290.0, -317.0, {{7, 8}, {8, -13}}),
                                  row(120.0, 40.0, {{0, 40}, {2, -1}}),
                                  row(-17418.82, 2.9, {{4, 1}})};
    std::vector<NutationTerm> eps{row(1537.7, 9205233.1, {{4, 1}}),
                                  row(-458.7, 97847.0, {{2, 2}, {4, 2}}),
                                  row(3.7, -1.5, {{4, 1}})};
    return NutationSeries(psi, eps, 4, 2);
}

} // namespace

TEST_CASE("nutation with rate: the same values bit for bit and the derivative of the series") {
    const NutationSeries series = mixed_series();
    for (double jd : {2451545.0, 2305447.5, 2634166.5, 2460000.123456}) {
        NutationAngles rate{};
        const NutationAngles with_rate = series.evaluate_with_rate(jd, rate);
        const NutationAngles plain = series.evaluate(jd);
        CHECK(with_rate.first == plain.first);
        CHECK(with_rate.second == plain.second);
        // Central difference over 0.001 day: its error is of order A w^3 h^2 / 6, under
        // 1e-13 rad/day for these terms (the fastest, 40 l, turns 9 rad a day).
        const double h = 0.001;
        const NutationAngles a = series.evaluate(jd + h);
        const NutationAngles b = series.evaluate(jd - h);
        CHECK(std::abs(rate.first - (a.first - b.first) / (2 * h)) < 1e-13);
        CHECK(std::abs(rate.second - (a.second - b.second) / (2 * h)) < 1e-13);
    }
}

TEST_CASE("four epochs in vector lanes: evaluate_with_rate's values bit for bit") {
    const NutationSeries series = mixed_series();
    const double jd[4] = {2451545.0, 2305447.5, 2634166.5, 2460000.123456};
    for (bool wide : {true, false}) {
        NutationAngles values[4];
        NutationAngles rates[4];
        series.evaluate_with_rate_x4(jd, values, rates, wide);
        for (int l = 0; l < 4; ++l) {
            NutationAngles rate{};
            const NutationAngles value = series.evaluate_with_rate(jd[l], rate);
            CHECK(values[l].first == value.first);
            CHECK(values[l].second == value.second);
            CHECK(rates[l].first == rate.first);
            CHECK(rates[l].second == rate.second);
        }
    }
}

TEST_CASE("one epoch in vector lanes: the four-epoch path's values bit for bit") {
    // Groups of every factor count from 1 to 6 whose sizes are not multiples of four
    // (padding lanes), rows beyond the power table, constant and t**1 rows.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> mult(-4, 4);
    std::uniform_real_distribution<double> amplitude(-2e5, 2e5);
    std::vector<NutationTerm> psi;
    std::vector<NutationTerm> eps;
    for (int r = 0; r < 61; ++r) {
        NutationTerm t;
        t.sin_coefficient = amplitude(rng);
        t.cos_coefficient = amplitude(rng);
        t.argument_count = 14;
        const int factors = 1 + r % 6;
        for (int f = 0; f < factors; ++f) {
            const int m = mult(rng);
            t.multipliers[static_cast<std::size_t>((r + 3 * f) % 14)] = m == 0 ? 1 : m;
        }
        if (r % 17 == 5) {
            t.multipliers[0] = 37; // summed directly
        }
        (r % 3 == 0 ? eps : psi).push_back(t);
    }
    const NutationSeries series(psi, eps, psi.size() - 5, eps.size() - 3);
    const double jd[4] = {2451545.0, 2305447.5, 2634166.5, 2460000.123456};
    NutationAngles values[4];
    NutationAngles rates[4];
    series.evaluate_with_rate_x4(jd, values, rates, false);
    for (int l = 0; l < 4; ++l) {
        for (bool wide : {true, false}) {
            NutationAngles rate{};
            const NutationAngles with_rate = series.evaluate_with_rate(jd[l], rate, wide);
            const NutationAngles plain = series.evaluate(jd[l], wide);
            CHECK(with_rate == values[l]);
            CHECK(plain == values[l]);
            CHECK(rate == rates[l]);
        }
    }
}

TEST_CASE("prefetched nutation is what nutation() and nutation_with_rate() answer") {
    register_node_series(1.0);
    const double jd[3] = {2451545.0, 2451546.5, 2451548.25};
    prefetch_nutation_with_rate(jd, 3);
    for (double e : jd) {
        NutationAngles rate{};
        const NutationAngles with_rate = nutation_with_rate(e, rate);
        CHECK(nutation(e).first == with_rate.first);
        CHECK(std::abs(with_rate.first - node_dpsi(e, 1.0)) < 1e-15);
    }
    // A new registration is not answered from values of the old one.
    register_node_series(2.0);
    prefetch_nutation_with_rate(jd, 3);
    NutationAngles rate{};
    CHECK(std::abs(nutation_with_rate(jd[1], rate).first - node_dpsi(jd[1], 2.0)) < 1e-15);
    prefetch_nutation_with_rate(jd, 0);
}

TEST_CASE("kept rows: nutation_with_rate's values, taken only for their epoch and registration") {
    register_node_series(1.0);
    // Five to nine epochs: whole blocks of four, and a last block of one, two or three.
    for (std::size_t n = 5; n <= 9; ++n) {
        std::vector<double> jd(n);
        for (std::size_t i = 0; i < n; ++i) {
            jd[i] = 2451545.0 + 37.25 * static_cast<double>(i);
        }
        std::vector<double> rows(n * kNutationRowWidth);
        const std::uint64_t generation = nutation_with_rate_rows(jd.data(), n, rows.data());
        for (std::size_t i = 0; i < n; ++i) {
            const double* row = rows.data() + i * kNutationRowWidth;
            NutationAngles rate{};
            const NutationAngles value = nutation_with_rate(jd[i], rate);
            CHECK(row[0] == jd[i]);
            CHECK(row[1] == value.first);
            CHECK(row[2] == value.second);
            CHECK(row[3] == rate.first);
            CHECK(row[4] == rate.second);
        }
        // A row is seeded under its own epoch and registration only.
        CHECK(seed_nutation_with_rate(jd[1], rows.data() + kNutationRowWidth, generation));
        CHECK_FALSE(seed_nutation_with_rate(jd[0], rows.data() + kNutationRowWidth, generation));
        CHECK_FALSE(seed_nutation_with_rate(jd[1], rows.data() + kNutationRowWidth,
                                            generation + 1));
    }

    // A seeded row is what nutation() answers: a row with a doctored value shows it.
    const double epoch = 2460000.5;
    double row[kNutationRowWidth];
    const std::uint64_t generation = nutation_with_rate_rows(&epoch, 1, row);
    row[1] = 0.125;
    REQUIRE(seed_nutation_with_rate(epoch, row, generation));
    CHECK(nutation(epoch).first == 0.125);

    // After a new registration the old rows are refused and the new series answers.
    register_node_series(2.0);
    CHECK_FALSE(seed_nutation_with_rate(epoch + 1.0, row, generation));
    row[0] = epoch + 1.0;
    CHECK_FALSE(seed_nutation_with_rate(epoch + 1.0, row, generation));
    CHECK(std::abs(nutation(epoch + 1.0).first - node_dpsi(epoch + 1.0, 2.0)) < 1e-15);
}
