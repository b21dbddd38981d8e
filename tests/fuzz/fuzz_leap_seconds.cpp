// libFuzzer target: leap-second kernel text. The parser runs on the text, the loader
// installs it from a file, and conversions run at dates around the table's rows and at
// a date taken from the input. Only standard exceptions may come out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fuzz_input_file.hpp"
#include "time/leap_seconds.hpp"

using namespace orrim::native;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        parse_naif_lsk(text, "fuzz.tls");
    } catch (const std::exception&) {
    }
    try {
        load_naif_lsk(fuzz::input_file(data, size));
    } catch (const std::exception&) {
    }
    double tail = 2451545.0;
    if (size >= sizeof tail) {
        std::memcpy(&tail, data + size - sizeof tail, sizeof tail);
    }
    const NaifLskState state = naif_lsk_state();
    for (std::size_t i = 0; i < state.delta_at_table.size() && i < 4; ++i) {
        const double jd = state.delta_at_table[i].jd_utc;
        for (const double d : {jd, std::nextafter(jd, -INFINITY), jd + 0.5}) {
            try {
                jd_utc_to_et_seconds_past_j2000(d);
            } catch (const std::exception&) {
            }
        }
    }
    for (const double jd : {tail, 2451545.0}) {
        try {
            jd_utc_to_et_seconds_past_j2000(jd);
        } catch (const std::exception&) {
        }
        try {
            tt_to_tdb_jd(jd);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
