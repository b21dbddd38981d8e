// libFuzzer target: an SPK kernel from arbitrary bytes, opened as a handle with a cache
// of 2; every catalogued segment is evaluated at its coverage ends and just outside,
// through the single, batch and request paths and the uncached loader; then the handle
// is closed and used again. Only the documented standard exceptions may come out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_input_file.hpp"
#include "kernels/spk_kernel.hpp"

using namespace orrim::native;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX", "2", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::input_file(data, size);
    std::shared_ptr<NativeSpkKernelHandle> handle;
    try {
        handle = open_spk_kernel(path);
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<SegmentKey> keys;
    std::vector<SegmentRequest> requests;
    const auto& summaries = handle->catalog().summaries;
    for (std::size_t i = 0; i < summaries.size() && i < 8; ++i) {
        const SpkDescriptor& d = summaries[i].spk;
        const SegmentKey key{d.start_i, d.end_i, d.data_type};
        keys.push_back(key);
        const double start = d.start_et / 86400.0 + 2451545.0;
        const double end = d.end_et / 86400.0 + 2451545.0;
        const double epochs[] = {start, end, std::nextafter(start, -INFINITY),
                                 std::nextafter(end, INFINITY), 0.5 * (start + end)};
        for (const double jd : epochs) {
            requests.push_back({key, jd, 0.0});
            try {
                handle->segment_state(key, jd, 0.0);
            } catch (const std::exception&) {
            }
            try {
                handle->segment_position(key, jd - 0.25, 0.25);
            } catch (const std::exception&) {
            }
        }
        try {
            load_spk_segment_evaluator(path, key, handle->catalog().little_endian)
                ->evaluate_cached(0.5 * (start + end));
        } catch (const std::exception&) {
        }
    }
    try {
        handle->segment_states(keys, 2451545.0, 0.0);
    } catch (const std::exception&) {
    }
    try {
        handle->segment_positions(requests);
    } catch (const std::exception&) {
    }
    if (handle->segment_cache_size() > 2) {
        __builtin_trap();
    }
    handle->close();
    handle->close();
    if (!keys.empty()) {
        try {
            handle->segment_state(keys.front(), 2451545.0, 0.0);
            __builtin_trap(); // a closed handle must refuse
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
