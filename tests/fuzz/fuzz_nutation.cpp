// libFuzzer target: nutation-table registration from arbitrary rows, then evaluation
// through the per-thread memo and an epoch cache. Input layout: two bytes giving the
// j = 0 counts of the two series, one byte splitting the rows between them, then rows
// of 31 bytes (sine and cosine coefficients as doubles, an argument count, 14 signed
// multipliers), and the epochs to evaluate from the remaining bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "time/nutation.hpp"

using namespace orrim::native;

namespace {

constexpr std::size_t kRowBytes = 31;

NutationTerm decode_row(const std::uint8_t* p) {
    NutationTerm t;
    std::memcpy(&t.sin_coefficient, p, 8);
    std::memcpy(&t.cos_coefficient, p + 8, 8);
    t.argument_count = p[16] % 16;
    for (std::size_t j = 0; j < kNutationArgumentSlots; ++j) {
        t.multipliers[j] = static_cast<std::int8_t>(p[17 + j]);
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t rows = (size - 3) / kRowBytes;
    const std::size_t split = rows == 0 ? 0 : data[2] % (rows + 1);
    std::vector<NutationTerm> longitude;
    std::vector<NutationTerm> obliquity;
    for (std::size_t i = 0; i < rows; ++i) {
        (i < split ? longitude : obliquity).push_back(decode_row(data + 3 + i * kRowBytes));
    }
    try {
        set_nutation_2000a_tables(std::move(longitude), std::move(obliquity), data[0], data[1]);
    } catch (const std::invalid_argument&) {
    }
    const std::uint8_t* rest = data + 3 + rows * kRowBytes;
    const std::size_t left = size - 3 - rows * kRowBytes;
    NutationEpochCache cache;
    std::vector<double> epochs = {2451545.0, 2460000.5};
    if (left >= 8) {
        double jd;
        std::memcpy(&jd, rest, 8);
        epochs.push_back(jd);
    }
    for (const double jd : epochs) {
        try {
            const NutationAngles a = nutation(jd);
            const NutationAngles b = nutation(jd); // memo hit
            const NutationAngles c = cache.get(jd);
            // Same series, same epoch: the memo and the cache agree with the first value.
            const bool same = (a.first == b.first || (std::isnan(a.first) && std::isnan(b.first))) &&
                              (a.first == c.first || (std::isnan(a.first) && std::isnan(c.first)));
            if (!same) {
                __builtin_trap();
            }
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
