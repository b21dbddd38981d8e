// Concurrency stress: several threads on one SPK handle (cache of 2) and one PCK handle
// while another thread closes them, leap-second reloads during conversions, and
// nutation re-registration during evaluation and epoch-cache use. Every result must be
// the value of one consistent state or the documented error. Sized to run in well under
// a second natively; the thread-sanitizer run uses the same code.
#include <doctest/doctest.h>

#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kernels/pck_kernel.hpp"
#include "kernels/spk_kernel.hpp"
#include "math/constants.hpp"
#include "time/leap_seconds.hpp"
#include "time/nutation.hpp"

using namespace orrim::native;

namespace {

constexpr int kThreads = 4;

std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("orrim_stress_" + std::to_string(std::random_device{}()) + "_" + name))
        .string();
}

// A little-endian DAF whose segments each hold one Chebyshev record of three constant
// components (value, 2 value, 3 value) over [-1, 1] day; summaries are ND = 2 and
// NI = 6 (SPK, type 2) or NI = 5 (PCK, type 2, frame 1, class 31008).
std::string write_constant_daf(const std::string& name, bool pck,
                               const std::vector<double>& values) {
    constexpr std::size_t kRecord = 1024;
    const std::uint32_t ni = pck ? 5 : 6;
    std::vector<unsigned char> file(3 * kRecord, 0);
    std::memcpy(file.data(), pck ? "DAF/PCK " : "DAF/SPK ", 8);
    const std::uint32_t head[5] = {2, ni, 2, 2, 0};
    std::memcpy(file.data() + 8, head, 8);
    std::memcpy(file.data() + 76, head + 2, 12);
    std::memcpy(file.data() + 88, "LTL-IEEE", 8);
    const double control[3] = {0.0, 0.0, static_cast<double>(values.size())};
    std::memcpy(file.data() + kRecord, control, sizeof control);
    std::memset(file.data() + 2 * kRecord, ' ', kRecord);
    std::int32_t address = 3 * 128 + 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // MID, RADIUS, then two coefficients per component; trailer INIT, INTLEN, RSIZE, N.
        const double payload[12] = {0.0,
                                    kSecondsPerDay,
                                    v,
                                    0.0,
                                    2 * v,
                                    0.0,
                                    3 * v,
                                    0.0,
                                    -kSecondsPerDay,
                                    2 * kSecondsPerDay,
                                    8.0,
                                    1.0};
        const std::int32_t start = address;
        const std::int32_t end = address + 11;
        address += 12;
        const double coverage[2] = {-kSecondsPerDay, kSecondsPerDay};
        const std::int32_t spk_ints[6] = {static_cast<std::int32_t>(i + 1), 0, 1, 2, start, end};
        const std::int32_t pck_ints[5] = {31008, 1, 2, start, end};
        unsigned char* summary = file.data() + kRecord + 24 + i * 40;
        std::memcpy(summary, coverage, 16);
        std::memcpy(summary + 16, pck ? pck_ints : spk_ints, 4 * ni);
        const auto* bytes = reinterpret_cast<const unsigned char*>(payload);
        file.insert(file.end(), bytes, bytes + sizeof payload);
    }
    const std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    return path;
}

std::string write_lsk(const std::string& name, int delta_at) {
    const std::string path = temp_path(name);
    std::ofstream out(path);
    out << "\\begindata\nDELTET/DELTA_AT = ( " << delta_at << ", @1972-JAN-1\n"
        << delta_at + 1 << ", @1990-JAN-1 )\n";
    return path;
}

void register_node_series(double scale) {
    NutationTerm psi;
    psi.sin_coefficient = -17206424.18 * scale;
    psi.multipliers[4] = 1;
    psi.argument_count = 5;
    NutationTerm eps = psi;
    eps.sin_coefficient = 0.0;
    eps.cos_coefficient = 9205233.1 * scale;
    set_nutation_2000a_tables({psi}, {eps}, 1, 1);
}

// Runs body(thread index) on kThreads reader threads plus `other` on one more thread,
// all released together by a barrier.
template <class Body, class Other> void run_together(Body body, Other other) {
    std::barrier start(kThreads + 1);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            body(k);
        });
    }
    threads.emplace_back([&] {
        start.arrive_and_wait();
        other();
    });
    for (std::thread& t : threads) {
        t.join();
    }
}

} // namespace

TEST_CASE("SPK and PCK handles stay consistent while another thread closes them") {
    const std::vector<double> values = {1.0, 10.0, 100.0};
    const std::string spk_path = write_constant_daf("k.bsp", false, values);
    const std::string pck_path = write_constant_daf("k.bpc", true, values);
    REQUIRE(setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", "2", 1) == 0);
    constexpr int kRounds = 8;
    constexpr int kCalls = 60; // per reader thread and round
    std::atomic<long> good{0};
    std::atomic<long> closed_errors{0};
    std::atomic<long> wrong{0};
    for (int round = 0; round < kRounds; ++round) {
        const auto spk = open_spk_kernel(spk_path);
        const auto pck = open_pck_kernel(pck_path);
        REQUIRE(spk->segment_cache_limit() == 2);
        std::atomic<long> calls{0};
        run_together(
            [&](int k) {
                // Each reader keeps going until it has made kCalls calls and has itself
                // met the closed handle, so every round overlaps the close.
                bool saw_closed = false;
                for (int i = 0; i < kCalls || !saw_closed; ++i) {
                    const std::size_t s = static_cast<std::size_t>(i + k) % values.size();
                    const SegmentKey key{static_cast<std::int32_t>(385 + 12 * s),
                                         static_cast<std::int32_t>(396 + 12 * s), 2};
                    try {
                        const double jd = kJ2000 + 0.001 * (i % kCalls);
                        const StateVector st = spk->segment_state(key, jd, 0.0);
                        const Vec3 angles = pck->euler_angles(kDefaultPckFrameClassId, jd);
                        const Vec3 again = spk->segment_positions({{key, jd, 0.0}})[0];
                        // Overlapping PCK segments: the last one in the file is used.
                        const bool ok = st[0] == values[s] && st[2] == 3 * values[s] &&
                                        st[3] == 0.0 && angles.x == values.back() &&
                                        again.y == 2 * values[s];
                        (ok ? good : wrong)++;
                    } catch (const std::runtime_error& e) {
                        const std::string m = e.what();
                        saw_closed = m == "native SPK kernel handle is closed" ||
                                     m == "native PCK kernel handle is closed";
                        (saw_closed ? closed_errors : wrong)++;
                        if (!saw_closed) {
                            break;
                        }
                    } catch (const std::exception&) {
                        wrong++;
                        break;
                    }
                    calls++;
                }
            },
            [&] {
                // Close once the readers are well under way, then keep asking for sizes.
                while (calls.load() < kThreads * kCalls / 2) {
                    std::this_thread::yield();
                }
                spk->close();
                pck->close();
                spk->close();
                CHECK(spk->segment_cache_size() == 0);
                CHECK(pck->segment_cache_size() == 0);
            });
    }
    unsetenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX");
    CHECK(wrong.load() == 0);
    CHECK(good.load() > 0);
    CHECK(closed_errors.load() >= kRounds * kThreads);
    std::filesystem::remove(spk_path);
    std::filesystem::remove(pck_path);
}

TEST_CASE("leap-second reloads during conversions from several threads") {
    const std::string a = write_lsk("a.tls", 10);
    const std::string b = write_lsk("b.tls", 1000);
    load_naif_lsk(a);
    const double with_a = jd_utc_to_et_seconds_past_j2000(kJ2000);
    load_naif_lsk(b);
    const double with_b = jd_utc_to_et_seconds_past_j2000(kJ2000);
    constexpr int kLoads = 100;
    std::atomic<bool> stop{false};
    std::atomic<long> conversions{0};
    std::atomic<long> mixed{0};
    run_together(
        [&](int) {
            while (!stop.load()) {
                const double et = jd_utc_to_et_seconds_past_j2000(kJ2000);
                if (et != with_a && et != with_b) {
                    mixed++;
                }
                conversions++;
            }
        },
        [&] {
            for (int i = 0; i < kLoads; ++i) {
                load_naif_lsk(i % 2 ? a : b);
                const long seen = conversions.load();
                while (conversions.load() == seen) {
                    std::this_thread::yield();
                }
            }
            stop = true;
        });
    CHECK(mixed.load() == 0);
    CHECK(conversions.load() >= kLoads);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST_CASE("nutation re-registration during evaluation and epoch-cache use") {
    register_node_series(1.0);
    constexpr int kRegistrations = 60;
    const double jd = kJ2000 + 1234.5;
    const double one = nutation(jd).first;
    register_node_series(2.0);
    const double two = nutation(jd).first;
    REQUIRE(two == doctest::Approx(2 * one));
    NutationEpochCache cache;
    std::atomic<bool> stop{false};
    std::atomic<long> evaluations{0};
    std::atomic<long> wrong{0};
    run_together(
        [&](int k) {
            long i = 0;
            while (!stop.load()) {
                // Alternate a memo hit, a fresh epoch and the shared cache.
                const double epoch = jd + static_cast<double>((i++ % 3) * k);
                const double v = nutation(epoch).first;
                const double c = cache.get(jd).first;
                if ((epoch == jd && v != one && v != two) || (c != one && c != two)) {
                    wrong++;
                }
                evaluations++;
            }
        },
        [&] {
            for (int i = 0; i < kRegistrations; ++i) {
                register_node_series(i % 2 ? 2.0 : 1.0);
                const long seen = evaluations.load();
                while (evaluations.load() == seen) {
                    std::this_thread::yield();
                }
                CHECK(nutation_2000r06_series_ready());
            }
            stop = true;
        });
    CHECK(wrong.load() == 0);
    CHECK(cache.size() == 1);
}

TEST_CASE("threads reading a large segment's records on demand all see the file's values") {
    // One type 2 segment of 20,000 one-day records of constant components (i, 2i, 3i):
    // 800 KB, so its records are read in blocks as they are first asked for, by four
    // threads at once in different orders.
    constexpr std::int32_t kRecords = 20000;
    constexpr std::size_t kRecord = 1024;
    std::vector<double> words;
    for (std::int32_t i = 0; i < kRecords; ++i) {
        const double v = i;
        words.insert(words.end(), {(i + 0.5) * kSecondsPerDay, 0.5 * kSecondsPerDay, v, 2 * v,
                                   3 * v});
    }
    words.insert(words.end(), {0.0, kSecondsPerDay, 5.0, static_cast<double>(kRecords)});
    std::vector<unsigned char> file(3 * kRecord, 0);
    std::memcpy(file.data(), "DAF/SPK ", 8);
    const std::uint32_t head[5] = {2, 6, 2, 2, 0};
    std::memcpy(file.data() + 8, head, 8);
    std::memcpy(file.data() + 76, head + 2, 12);
    std::memcpy(file.data() + 88, "LTL-IEEE", 8);
    const double control[3] = {0.0, 0.0, 1.0};
    std::memcpy(file.data() + kRecord, control, sizeof control);
    std::memset(file.data() + 2 * kRecord, ' ', kRecord);
    const std::int32_t start = 3 * 128 + 1;
    const std::int32_t end = start + static_cast<std::int32_t>(words.size()) - 1;
    const double coverage[2] = {0.0, kRecords * kSecondsPerDay};
    const std::int32_t ints[6] = {4, 0, 1, 2, start, end};
    std::memcpy(file.data() + kRecord + 24, coverage, 16);
    std::memcpy(file.data() + kRecord + 40, ints, sizeof ints);
    const auto* bytes = reinterpret_cast<const unsigned char*>(words.data());
    file.insert(file.end(), bytes, bytes + words.size() * sizeof(double));
    const std::string path = temp_path("large.bsp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));

    const auto handle = open_spk_kernel(path);
    const auto evaluator = handle->get_segment_evaluator({start, end, 2});
    std::atomic<long> wrong{0};
    run_together(
        [&](int k) {
            for (std::int32_t n = 0; n < kRecords; n += 7) {
                const std::int32_t i = (k % 2 == 0) ? n : kRecords - 1 - n;
                const Vec3 p = evaluator->evaluate_segment_position(kJ2000 + i + 0.5, 0.0);
                if (p.x != i || p.y != 2.0 * i || p.z != 3.0 * i) {
                    wrong++;
                }
            }
        },
        [&] { handle->close(); });
    CHECK(wrong.load() == 0);
    std::filesystem::remove(path);
}
