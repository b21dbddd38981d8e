#include "kernels/spk_kernel.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "kernels/spk_payload.hpp"
#include "math/constants.hpp"

namespace orrim::native {

namespace {

constexpr std::uint64_t kDefaultSegmentCacheLimit = 16;
constexpr const char* kLabel = "SpkSegmentEvaluator";

// Reads and validates one segment's payload and wraps it in an evaluator. Chebyshev
// payloads come from the open stream; type 13 payloads are read by path.
std::shared_ptr<SpkSegmentEvaluator> load_segment(std::istream& stream, const std::string& path,
                                                  const DafCatalog& catalog, const SegmentKey& key,
                                                  bool little_endian, bool highest_first) {
    double start_jd = 0.0;
    double end_jd = 0.0;
    find_spk_segment_coverage(catalog, key, start_jd, end_jd);
    if (key.data_type == 13) {
        Type13Payload payload = read_type13_payload(path, key.start_i, key.end_i, little_endian);
        validate_type13_payload(payload.epochs_jd, payload.states, payload.window_size, kLabel);
        return std::make_shared<SpkSegmentEvaluator>(start_jd, end_jd, std::move(payload));
    }
    ChebyshevPayload payload = read_chebyshev_payload(stream, key.start_i, key.end_i, little_endian,
                                                      key.data_type, highest_first);
    validate_chebyshev_payload(payload.record_count, payload.component_count,
                               payload.coefficient_count, payload.coefficients, kLabel,
                               payload.init, payload.intlen);
    return std::make_shared<SpkSegmentEvaluator>(key.data_type, start_jd, end_jd,
                                                 std::move(payload));
}

} // namespace

std::size_t SegmentKeyHash::operator()(const SegmentKey& key) const noexcept {
    // Addresses are distinct per segment; mixing the start address with the other two
    // fields spreads them over the buckets.
    std::uint64_t h = static_cast<std::uint32_t>(key.start_i);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.end_i);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(key.data_type);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

std::uint64_t parse_segment_cache_limit(const char* text) {
    if (text == nullptr || *text == '\0') {
        return kDefaultSegmentCacheLimit;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        return kDefaultSegmentCacheLimit;
    }
    return static_cast<std::uint64_t>(value);
}

void find_spk_segment_coverage(const DafCatalog& catalog, const SegmentKey& key, double& start_jd,
                               double& end_jd) {
    for (const DafSummary& summary : catalog.summaries) {
        const SpkDescriptor& d = summary.spk;
        if (d.start_i == key.start_i && d.end_i == key.end_i && d.data_type == key.data_type) {
            start_jd = seconds_past_j2000_to_jd(d.start_et);
            end_jd = seconds_past_j2000_to_jd(d.end_et);
            if (!std::isfinite(start_jd) || !std::isfinite(end_jd) || !(start_jd <= end_jd)) {
                throw std::invalid_argument("SPK descriptor coverage is invalid");
            }
            return;
        }
    }
    throw std::invalid_argument("SPK segment payload has no matching descriptor coverage");
}

NativeSpkKernelHandle::NativeSpkKernelHandle(const std::string& path)
    : path_(path), stream_(open_daf_file(path)),
      cache_limit_(parse_segment_cache_limit(std::getenv("ORRIM_NATIVE_SEGMENT_CACHE_MAX"))) {
    catalog_ = read_daf_catalog(stream_);
    if (!(catalog_.locidw == "DAF/SPK" || catalog_.locidw == "NAIF/DAF") || catalog_.nd != 2 ||
        catalog_.ni != 6) {
        throw std::runtime_error("native SPK handle requires a DAF/SPK ND=2 NI=6 kernel");
    }
}

std::shared_ptr<SpkSegmentEvaluator>
NativeSpkKernelHandle::get_segment_evaluator(const SegmentKey& key) {
    std::lock_guard<BlockingMutex> lock(mutex_);
    if (closed_) {
        throw std::runtime_error("native SPK kernel handle is closed");
    }
    // The most recently used segment is asked for again without a hash lookup; it is
    // already at the front of the recency list.
    if (front_entry_ != nullptr && *front_entry_->position == key) {
        return front_entry_->evaluator;
    }
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        recency_.splice(recency_.begin(), recency_, hit->second.position);
        front_entry_ = &hit->second;
        return hit->second.evaluator;
    }
    auto evaluator = load_segment(stream_, path_, catalog_, key, catalog_.little_endian, false);
    if (cache_limit_ > 0) {
        recency_.push_front(key);
        CacheEntry* entry = nullptr;
        try {
            entry = &cache_.emplace(key, CacheEntry{evaluator, recency_.begin()}).first->second;
        } catch (...) {
            recency_.pop_front();
            throw;
        }
        // The new entry is at the front; eviction takes entries from the back only.
        while (cache_.size() > cache_limit_) {
            cache_.erase(recency_.back());
            recency_.pop_back();
        }
        front_entry_ = entry;
    }
    return evaluator;
}

Vec3 NativeSpkKernelHandle::segment_position(const SegmentKey& key, double jd, double jd2) {
    return get_segment_evaluator(key)->evaluate_segment_position(jd, jd2);
}

StateVector NativeSpkKernelHandle::segment_state(const SegmentKey& key, double jd, double jd2) {
    return get_segment_evaluator(key)->evaluate_segment_state(jd, jd2);
}

std::vector<StateVector> NativeSpkKernelHandle::segment_states(const std::vector<SegmentKey>& keys,
                                                               double jd, double jd2) {
    std::vector<StateVector> out(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out[i] = segment_state(keys[i], jd, jd2);
    }
    return out;
}

std::vector<Vec3>
NativeSpkKernelHandle::segment_positions(const std::vector<SegmentRequest>& requests) {
    std::vector<Vec3> out(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        out[i] = segment_position(requests[i].key, requests[i].jd, requests[i].jd2);
    }
    return out;
}

void NativeSpkKernelHandle::close() {
    std::lock_guard<BlockingMutex> lock(mutex_);
    if (closed_) {
        return;
    }
    front_entry_ = nullptr;
    cache_.clear();
    recency_.clear();
    stream_.close();
    closed_ = true;
}

std::size_t NativeSpkKernelHandle::segment_cache_size() const {
    std::lock_guard<BlockingMutex> lock(mutex_);
    return cache_.size();
}

std::shared_ptr<NativeSpkKernelHandle> open_spk_kernel(const std::string& path) {
    return std::make_shared<NativeSpkKernelHandle>(path);
}

std::shared_ptr<SpkSegmentEvaluator>
load_spk_segment_evaluator(const std::string& path, const SegmentKey& key, bool little_endian) {
    std::ifstream stream = open_daf_file(path);
    const DafCatalog catalog = read_daf_catalog(stream);
    return load_segment(stream, path, catalog, key, little_endian, true);
}

} // namespace orrim::native
