// Leap-second state replacement under concurrent conversions, and the cache-limit
// parser, which the host reaches only through the environment.
#include <doctest/doctest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "kernels/spk_kernel.hpp"
#include "time/leap_seconds.hpp"

using namespace orrim::native;

namespace {

std::string write_kernel(const std::string& name, int delta_at) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("orrim_lsk_" + std::to_string(std::random_device{}()) + "_" + name))
                                 .string();
    std::ofstream out(path);
    out << "\\begindata\nDELTET/DELTA_AT = ( " << delta_at << ", @1972-JAN-1\n"
        << delta_at + 1 << ", @1990-JAN-1 )\n";
    return path;
}

} // namespace

TEST_CASE("a conversion sees either the old or the new kernel, never a mixture") {
    const std::string a = write_kernel("a.tls", 10);
    const std::string b = write_kernel("b.tls", 1000);
    load_naif_lsk(a);
    const double jd = 2451545.0; // after both kernels' second row
    const double with_a = jd_utc_to_et_seconds_past_j2000(jd);
    load_naif_lsk(b);
    const double with_b = jd_utc_to_et_seconds_past_j2000(jd);
    CHECK(with_b - with_a == doctest::Approx(990.0));

    // Both threads start together; after each load the loader waits until the converting
    // thread has finished at least one more conversion, so every load overlaps
    // conversions whatever the scheduler does, and the loop counts are fixed.
    constexpr int kLoads = 400;
    std::barrier start(2);
    std::atomic<bool> stop{false};
    std::atomic<long> conversions{0};
    std::thread loader([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kLoads; ++i) {
            load_naif_lsk(i % 2 ? a : b);
            const long seen = conversions.load();
            while (conversions.load() == seen) {
                std::this_thread::yield();
            }
        }
        stop = true;
    });
    long mixed = 0;
    start.arrive_and_wait();
    while (!stop) {
        const double et = jd_utc_to_et_seconds_past_j2000(jd);
        mixed += (et != with_a && et != with_b) ? 1 : 0;
        ++conversions;
    }
    loader.join();
    CHECK(mixed == 0);
    CHECK(conversions.load() >= kLoads);

    // A failed load keeps the state in place.
    const NaifLskState before = naif_lsk_state();
    CHECK_THROWS_AS(load_naif_lsk(a + ".missing"), std::runtime_error);
    const NaifLskState after = naif_lsk_state();
    CHECK(after.source_path == before.source_path);
    CHECK(after.delta_at_table.size() == before.delta_at_table.size());
    std::filesystem::remove(a);
    std::filesystem::remove(b);
}

TEST_CASE("segment cache limit text") {
    CHECK(parse_segment_cache_limit(nullptr) == 16);
    CHECK(parse_segment_cache_limit("") == 16);
    CHECK(parse_segment_cache_limit("abc") == 16);
    CHECK(parse_segment_cache_limit("12x") == 16);
    CHECK(parse_segment_cache_limit("  ") == 16);
    CHECK(parse_segment_cache_limit("0") == 0);
    CHECK(parse_segment_cache_limit(" 42") == 42);
    CHECK(parse_segment_cache_limit("+3") == 3);
    CHECK(parse_segment_cache_limit("-1") == ~0ull);
    CHECK(parse_segment_cache_limit("99999999999999999999999") == ~0ull);
}
