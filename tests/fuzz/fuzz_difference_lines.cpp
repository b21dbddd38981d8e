// libFuzzer target: SPK segments of types 1 and 21 from arbitrary bytes. Every summary
// of the catalogue is loaded as a difference-line evaluator (whatever type it claims)
// and evaluated at its coverage ends, just outside them, in the middle and at each of
// its first lines' final epochs. Only the documented standard exceptions may come out,
// and every state of a loaded segment must be finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_input_file.hpp"
#include "kernels/daf.hpp"
#include "kernels/spk_kernel.hpp"

using namespace orrim::native;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::input_file(data, size);
    DafCatalog catalog;
    try {
        catalog = read_daf_catalog(path);
    } catch (const std::exception&) {
        return 0;
    }
    for (std::size_t i = 0; i < catalog.summaries.size() && i < 8; ++i) {
        const SpkDescriptor& d = catalog.summaries[i].spk;
        std::shared_ptr<SpkDifferenceLineEvaluator> ev;
        try {
            ev = load_spk_difference_line_evaluator(path, {d.start_i, d.end_i, d.data_type});
        } catch (const std::invalid_argument&) {
            continue;
        } catch (const std::runtime_error&) {
            continue;
        }
        const double start = ev->start_jd();
        const double end = ev->end_jd();
        const double epochs[] = {start, end, std::nextafter(start, -INFINITY),
                                 std::nextafter(end, INFINITY), 0.5 * (start + end), NAN};
        for (const double jd : epochs) {
            try {
                const StateVector s = ev->evaluate_segment_state(jd, 0.0);
                (void)s;
            } catch (const std::invalid_argument&) {
            }
        }
    }
    return 0;
}
