#include "time/leap_seconds.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "kernels/kernel_file.hpp"
#include "math/constants.hpp"
#include "time/calendar.hpp"

namespace orrim::native {

namespace {

std::mutex& lsk_mutex() {
    static std::mutex mutex;
    return mutex;
}

NaifLskState& lsk_state() {
    static NaifLskState state;
    return state;
}

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Runs a standard text-to-number conversion (leading number, rest ignored); a text
// without a leading number, or one out of range, raises std::runtime_error with
// `error` (the message naming the offending line or row) instead of the library's text.
template <typename Convert> auto convert_or_throw(Convert convert, const std::string& error) {
    try {
        return convert();
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(error);
    } catch (const std::out_of_range&) {
        throw std::runtime_error(error);
    }
}

// FORTRAN double-precision exponent (1.657D-3) to the C form (1.657E-3), converted;
// `error` as for convert_or_throw.
double parse_fortran_double(std::string text, const std::string& error) {
    for (char& c : text) {
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
    }
    return convert_or_throw([&text] { return std::stod(text); }, error);
}

int month_index(const std::string& token) {
    static constexpr std::array<std::string_view, 12> months = {
        "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (token == months[i]) {
            return static_cast<int>(i) + 1;
        }
    }
    throw std::runtime_error("Unsupported NAIF month token in LSK: " + token);
}

// One DELTA_AT row "<delta_at>, @<year>-<MON>-<day>"; an empty row adds nothing.
void parse_delta_at_row(std::string_view raw, std::vector<LskDeltaAtEntry>& table) {
    const std::string row = trim(raw);
    if (row.empty()) {
        return;
    }
    const auto comma = row.find(',');
    const std::string malformed = "Malformed DELTET/DELTA_AT row in LSK: " + row;
    if (comma == std::string::npos) {
        throw std::runtime_error(malformed);
    }
    const std::string delta_text = trim(std::string_view(row).substr(0, comma));
    const double delta_at = convert_or_throw([&] { return std::stod(delta_text); }, malformed);
    const std::string token = trim(std::string_view(row).substr(comma + 1));
    if (token.size() < 2 || token.front() != '@') {
        throw std::runtime_error("Invalid NAIF date token in LSK: " + token);
    }
    std::vector<std::string> pieces;
    std::string_view rest = std::string_view(token).substr(1);
    while (true) {
        const auto dash = rest.find('-');
        pieces.push_back(trim(rest.substr(0, dash)));
        if (dash == std::string_view::npos || pieces.size() > 3) {
            break;
        }
        rest = rest.substr(dash + 1);
    }
    if (pieces.size() != 3) {
        throw std::runtime_error("Unsupported NAIF date token format in LSK: " + token);
    }
    const int year = convert_or_throw([&] { return std::stoi(pieces[0]); }, malformed);
    const int month = month_index(pieces[1]);
    const int day = convert_or_throw([&] { return std::stoi(pieces[2]); }, malformed);
    table.push_back({julian_day(year, month, day, 0.0), delta_at});
}

} // namespace

NaifLskState parse_naif_lsk(const std::string& text, const std::string& path) {
    NaifLskState state;
    state.source_path = path;
    bool in_delta_at = false;

    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string line = trim(raw);
        if (line.empty()) {
            continue;
        }
        if (in_delta_at) {
            const auto close = line.find(')');
            if (close != std::string::npos) {
                parse_delta_at_row(std::string_view(line).substr(0, close), state.delta_at_table);
                in_delta_at = false;
            } else {
                parse_delta_at_row(line, state.delta_at_table);
            }
            continue;
        }
        const auto scalar_value = [&line](const char* key) {
            const auto eq = line.find('=');
            return parse_fortran_double(eq == std::string::npos
                                            ? std::string()
                                            : trim(std::string_view(line).substr(eq + 1)),
                                        std::string("Malformed ") + key + " value in LSK: " + line);
        };
        if (starts_with(line, "DELTET/DELTA_T_A")) {
            state.delta_t_a = scalar_value("DELTET/DELTA_T_A");
        } else if (starts_with(line, "DELTET/K")) {
            state.k = scalar_value("DELTET/K");
        } else if (starts_with(line, "DELTET/EB")) {
            state.eb = scalar_value("DELTET/EB");
        } else if (starts_with(line, "DELTET/M")) {
            const auto open = line.find('(');
            const auto close = line.find(')');
            const std::string inner =
                open == std::string::npos
                    ? std::string()
                    : line.substr(open + 1, close == std::string::npos || close < open
                                                ? std::string::npos
                                                : close - open - 1);
            std::istringstream words(inner);
            std::string first;
            std::string second;
            words >> first >> second;
            const std::string malformed = "Malformed DELTET/M value in LSK: " + line;
            state.m0 = parse_fortran_double(first, malformed);
            state.m1 = parse_fortran_double(second, malformed);
        } else if (starts_with(line, "DELTET/DELTA_AT")) {
            const auto open = line.find('(');
            if (open != std::string::npos) {
                const auto close = line.find(')', open + 1);
                const std::string_view body = std::string_view(line).substr(
                    open + 1,
                    close == std::string::npos ? std::string_view::npos : close - open - 1);
                parse_delta_at_row(body, state.delta_at_table);
                in_delta_at = close == std::string::npos;
            } else {
                in_delta_at = line.find(')') == std::string::npos;
            }
        }
    }
    if (state.delta_at_table.empty()) {
        throw std::runtime_error("NAIF LSK did not provide any DELTET/DELTA_AT entries: " + path);
    }
    state.loaded = true;
    return state;
}

void load_naif_lsk(const std::string& path) {
    // A leap-second kernel is a few kilobytes of text; 16 MB bounds what a device such
    // as /dev/zero, or a wrong file, could make this read.
    constexpr std::size_t kMaxLskBytes = std::size_t{16} << 20;
    std::string text;
    switch (read_small_regular_file(path, kMaxLskBytes, text)) {
    case SmallFileStatus::ok:
        break;
    case SmallFileStatus::not_regular:
        throw std::runtime_error("NAIF LSK is not a regular file: " + quoted_path(path));
    case SmallFileStatus::too_large:
        throw std::runtime_error("NAIF LSK is larger than 16 MB: " + quoted_path(path));
    default:
        throw std::runtime_error("Could not open NAIF LSK: " + path);
    }
    NaifLskState parsed = parse_naif_lsk(text, path);
    std::lock_guard<std::mutex> lock(lsk_mutex());
    lsk_state() = std::move(parsed);
}

NaifLskState naif_lsk_state() {
    std::lock_guard<std::mutex> lock(lsk_mutex());
    return lsk_state();
}

double jd_utc_to_et_seconds_past_j2000(double jd_utc) {
    std::lock_guard<std::mutex> lock(lsk_mutex());
    const NaifLskState& state = lsk_state();
    if (!state.loaded) {
        throw std::runtime_error("Native NAIF LSK is not loaded");
    }
    const auto& table = state.delta_at_table;
    if (jd_utc < table.front().jd_utc) {
        throw std::runtime_error(
            "Native NAIF LSK time admission does not support pre-1972 UTC epochs");
    }
    double delta_at = 0.0;
    for (const auto& entry : table) {
        if (entry.jd_utc > jd_utc) {
            break;
        }
        delta_at = entry.delta_at;
    }
    const double s = jd_to_seconds_past_j2000(jd_utc);
    const double c = state.delta_t_a + delta_at;
    double x = c + s;
    for (int i = 0; i < 6; ++i) {
        const double m = state.m0 + state.m1 * x;
        const double e = m + state.eb * std::sin(m);
        x = c + s + state.k * std::sin(e);
    }
    return x;
}

double tt_to_tdb_jd(double jd_tt) {
    if (!std::isfinite(jd_tt)) {
        throw std::invalid_argument("TT evaluator epoch must be finite");
    }
    constexpr double m0 = 6.239996;
    constexpr double m1 = 1.99096871e-7;
    constexpr double eb = 0.01671;
    constexpr double k = 0.001657;
    double tdb = jd_tt;
    double previous = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 8; ++i) {
        const double m = std::remainder(jd_to_seconds_past_j2000(tdb) * m1 + m0, kTwoPi);
        const double delta = k * std::sin(m + eb * std::sin(m));
        tdb = jd_tt + delta / kSecondsPerDay;
        if (std::isfinite(previous) && std::fabs(delta - previous) <= 1e-15) {
            return tdb;
        }
        previous = delta;
    }
    throw std::runtime_error("NAIF LSK TT-to-TDB fixed-point iteration did not converge");
}

} // namespace orrim::native
