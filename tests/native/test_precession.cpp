// Bias-precession matrix, true equator and true ecliptic longitude of date against
// reference values from pyerfa (tests/data/precession_reference.txt).
#include <doctest/doctest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "time/precession.hpp"

using namespace orrim::native;

namespace {

// One data row of the reference file: its first word and the numbers after it. The meaning of the
// numbers depends on the kind, but position 0 is the Julian date in all three kinds used here.
struct ReferenceLine {
    std::string kind;
    std::vector<double> values;
};

// Returns the rows whose first word equals kind, in file order. A kind with no rows fails here,
// because the callers' loops would otherwise run zero times and pass without checking anything.
std::vector<ReferenceLine> read_reference(const std::string& kind) {
    std::ifstream in(std::string(ORRIM_TEST_DATA_DIR) + "/precession_reference.txt");
    REQUIRE(in.good());
    std::vector<ReferenceLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::istringstream fields(text);
        ReferenceLine line;
        fields >> line.kind;
        if (line.kind != kind) {
            continue;
        }
        double v = 0.0;
        // Reading stops at the first field that is not a number, so a damaged row comes back short
        // and is caught by the caller's size check.
        while (fields >> v) {
            line.values.push_back(v);
        }
        lines.push_back(line);
    }
    REQUIRE(!lines.empty());
    return lines;
}

double centuries(double jd_tt) {
    return (jd_tt - 2451545.0) / 36525.0;
}

} // namespace

TEST_CASE("bias-precession matrix matches IAU 2006 within 50 centuries and long-term beyond") {
    for (const ReferenceLine& line : read_reference("pb")) {
        REQUIRE(line.values.size() == 10);
        const double jd = line.values[0];
        CAPTURE(centuries(jd));
        const Mat3 pb = bias_precession_matrix(jd);
        double worst = 0.0;
        // The matrix is stored flat, and values[0] is the date, so element k is compared with
        // values[1 + k].
        for (int k = 0; k < 9; ++k) {
            worst = std::fmax(worst, std::fabs(pb.m[k] - line.values[1 + k]));
        }
        CHECK(worst < 5e-15);
    }
}

TEST_CASE("bias-precession matrix is a rotation on both sides of the branch switch") {
    // The outer dates lie 1e-6 century, about 0.0365 day, beyond the switch at 50 centuries, so
    // both formulas are tried at each end.
    for (double t : {-50.000001, -50.0, 50.0, 50.000001}) {
        CAPTURE(t);
        const Mat3 pb = bias_precession_matrix(2451545.0 + t * 36525.0);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Dot product of rows i and j: 1 for a row with itself and 0 for two different
                // rows if the matrix is orthonormal.
                const double d = pb(i, 0) * pb(j, 0) + pb(i, 1) * pb(j, 1) + pb(i, 2) * pb(j, 2);
                CHECK(std::fabs(d - (i == j ? 1.0 : 0.0)) < 5e-14);
            }
        }
    }
}

TEST_CASE("true equator of date matches the bias-precession-nutation rotation") {
    for (const ReferenceLine& line : read_reference("teq")) {
        REQUIRE(line.values.size() == 9);
        const double jd = line.values[0];
        const Vec3 v{line.values[1], line.values[2], line.values[3]};
        CAPTURE(centuries(jd));
        const Vec3 w = true_equator_of_date(v, jd, line.values[4], line.values[5]);
        const Vec3 expected{line.values[6], line.values[7], line.values[8]};
        // The tolerance grows with the length of v because rounding errors in a rotation scale
        // with the vector.
        CHECK((w - expected).norm() < 5e-15 * v.norm());
    }
}

TEST_CASE("true ecliptic longitude matches the reference") {
    for (const ReferenceLine& line : read_reference("tel")) {
        REQUIRE(line.values.size() == 7);
        const double jd = line.values[0];
        const Vec3 v{line.values[1], line.values[2], line.values[3]};
        CAPTURE(centuries(jd));
        const double lambda = true_ecliptic_longitude(v, line.values[4], line.values[5], jd);
        CHECK(lambda > -180.0);
        CHECK(lambda <= 180.0);
        CHECK(std::fabs(lambda - line.values[6]) < 1e-12);
    }
}

TEST_CASE("true ecliptic longitude edge cases") {
    SUBCASE("x axis at J2000 without nutation is within the frame bias of zero") {
        const double lambda = true_ecliptic_longitude({1.0, 0.0, 0.0}, 0.0, 0.0, 2451545.0);
        // Degrees times 3600 gives arcseconds, so the limit is 0.03 arcseconds.
        CHECK(std::fabs(lambda) * 3600.0 < 0.03);
    }
    SUBCASE("a zero vector gives zero") {
        // A zero vector has no direction; the result must still be exactly 0, even with nutation
        // angles and a date away from J2000.
        CHECK(true_ecliptic_longitude({0.0, 0.0, 0.0}, 1e-5, 1e-5, 2460000.5) == 0.0);
    }
}
