// libFuzzer target: a binary PCK kernel from arbitrary bytes: coverage per frame class,
// Euler angles and rotation matrices at every segment's ends and just outside, then
// close and use after close. Only the documented standard exceptions may come out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_input_file.hpp"
#include "kernels/pck_kernel.hpp"

using namespace orrim::native;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::input_file(data, size);
    std::shared_ptr<NativePckKernelHandle> handle;
    try {
        handle = open_pck_kernel(path);
    } catch (const std::exception&) {
        return 0;
    }
    const auto& segments = handle->segments();
    for (std::size_t i = 0; i < segments.size() && i < 8; ++i) {
        const PckSegment& s = segments[i];
        try {
            handle->coverage(s.frame_class_id);
        } catch (const std::exception&) {
        }
        const double start = s.start_et / 86400.0 + 2451545.0;
        const double end = s.end_et / 86400.0 + 2451545.0;
        const double epochs[] = {start, end, std::nextafter(start, -INFINITY),
                                 std::nextafter(end, INFINITY), 0.5 * (start + end)};
        for (const double jd : epochs) {
            try {
                handle->rotation_matrix(s.frame_class_id, jd);
            } catch (const std::exception&) {
            }
        }
    }
    try {
        handle->euler_angles(kDefaultPckFrameClassId, NAN);
        __builtin_trap(); // a non-finite epoch must be refused
    } catch (const std::invalid_argument&) {
    }
    handle->close();
    handle->close();
    if (handle->segment_cache_size() != 0) {
        __builtin_trap();
    }
    try {
        handle->euler_angles(segments.front().frame_class_id,
                             segments.front().start_et / 86400.0 + 2451545.0);
    } catch (const std::exception&) {
    }
    return 0;
}
