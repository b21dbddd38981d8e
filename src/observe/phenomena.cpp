#include "observe/phenomena.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "math/angles.hpp"
#include "math/constants.hpp"
#include "math/coordinates.hpp"
#include "math/record_loop.hpp"
#include "search/root_finders.hpp"

namespace orrim::native {

namespace {

constexpr int kSun = 0;
constexpr int kMoon = 1;
constexpr int kMercury = 2;
constexpr int kVenus = 3;
constexpr int kMars = 4;
constexpr double kMoonGridDays = 0.25;
constexpr double kGridDays = 1.0;
constexpr std::size_t kChunkNodes = 16384; // about 11 years of nodes at a time
constexpr double kDifferenceDays = 1e-3;   // half-step of the central differences
constexpr double kRootTolerance = 1e-10;

// Channels sampled at every grid node.
constexpr std::size_t kLon = 0;         // 10: apparent longitudes of the bodies
constexpr std::size_t kMoonDec = 10;    // the Moon's apparent declination
constexpr std::size_t kElongation = 11; // 2: Mercury's and Venus's elongations
constexpr std::size_t kRate = 13;       // 11: distance rates (Sun: unused; Moon: from the Earth;
                                        // 10: the Earth's from the Sun)
constexpr std::size_t kChannels = 24;
// The Earth's index among the distances (after the ten bodies).
constexpr int kEarth = 10;

enum class TaskType { kLongitude, kDifference, kRate };

struct Task {
    TaskType type = TaskType::kLongitude;
    int a = 0;            // the body
    int b = -1;           // the body it is compared with (kLongitude), -1: none
    double offset = 0.0;  // degrees (kLongitude)
    bool maximum = false; // kDifference, kRate: the extremum sought
    double t0 = 0.0;
    double t1 = 0.0;
};

Vec3 position(const StateVector& s) {
    return {s[0], s[1], s[2]};
}
Vec3 velocity(const StateVector& s) {
    return {s[3], s[4], s[5]};
}

// Rate of |p - q| (km/day) of two states: (r . v) / |r|.
double distance_rate(const StateVector& p, const StateVector& q) {
    const Vec3 r = position(p) - position(q);
    const double d = r.norm();
    return d > 0.0 ? dot(r, velocity(p) - velocity(q)) / d : 0.0;
}

ObserverInstant instant(double t) {
    return {t, t, t, 0.0, 0.0};
}

} // namespace

PhenomenaSearch::PhenomenaSearch(std::vector<EvaluatorPtr> bodies, EvaluatorPtr earth)
    : bodies_(std::move(bodies)), earth_(std::move(earth)) {
    if (bodies_.size() != kPhenomenaBodies || !earth_ ||
        std::any_of(bodies_.begin(), bodies_.end(), [](const EvaluatorPtr& e) { return !e; })) {
        throw std::invalid_argument(
            "phenomena search requires ten body evaluators and the Earth's");
    }
    auto target = [&](int k) {
        // The Sun, Jupiter's and Saturn's systems do not deflect their own light.
        return ObservedTarget{bodies_[k], false, k == kSun, k == 5, k == 6};
    };
    std::vector<ObservedTarget> all;
    for (int k = 0; k < static_cast<int>(kPhenomenaBodies); ++k) {
        all.push_back(target(k));
        one_[k] = std::make_unique<ObservedPlaces>(std::vector<ObservedTarget>{target(k)}, earth_,
                                                   bodies_[kSun], bodies_[5], bodies_[6]);
    }
    all_ = std::make_unique<ObservedPlaces>(std::move(all), earth_, bodies_[kSun], bodies_[5],
                                            bodies_[6]);
}

std::vector<Phenomenon> PhenomenaSearch::search(double jd_start, double jd_end, int threads,
                                                bool moon, bool pairs) const {
    if (!std::isfinite(jd_start) || !std::isfinite(jd_end) || !(jd_end > jd_start)) {
        throw std::invalid_argument("phenomena: the span must be finite and increasing");
    }
    const double step = moon ? kMoonGridDays : kGridDays;
    const auto n = static_cast<std::size_t>(std::ceil((jd_end - jd_start) / step)) + 1;
    auto node = [&](std::size_t i) {
        return i + 1 >= n ? jd_end : jd_start + static_cast<double>(i) * step;
    };
    // The place of one body alone at t: row of kObservedFieldCount fields.
    auto row_of = [&](int k, double t, double* row) { one_[k]->places(instant(t), nullptr, row); };
    auto lon = [&](int k, double t) {
        double row[kObservedFieldCount];
        row_of(k, t, row);
        return row[2];
    };
    auto state = [&](int k, double t) {
        return k == kEarth ? earth_->evaluate(t) : bodies_[k]->evaluate(t);
    };
    auto rate = [&](int k, double t) {
        return k == kMoon ? distance_rate(state(kMoon, t), earth_->evaluate(t))
                          : distance_rate(state(k, t), state(kSun, t));
    };
    auto value = [&](int k, double t) { // elongation, or the Moon's declination
        double row[kObservedFieldCount];
        row_of(k, t, row);
        return k == kMoon ? row[1] : row[10];
    };

    std::vector<Phenomenon> events;
    std::vector<double> table;
    std::vector<Task> tasks;
    std::vector<double> roots;
    for (std::size_t first = 0; first + 1 < n; first += kChunkNodes) {
        // Nodes first - 1 .. last + 1 of this chunk (within the grid): brackets starting
        // at first .. last - 1, extrema centred there.
        const std::size_t lo = first == 0 ? 0 : first - 1;
        const std::size_t last = std::min(n - 1, first + kChunkNodes);
        const std::size_t hi = std::min(n - 1, last + 1);
        const std::size_t count = hi - lo + 1;
        table.assign(count * kChannels, 0.0);
        for_each_record(count, threads, [&](std::size_t j) {
            const double t = node(lo + j);
            double rows[kPhenomenaBodies * kObservedFieldCount];
            all_->places(instant(t), nullptr, rows);
            double* c = table.data() + j * kChannels;
            for (std::size_t k = 0; k < kPhenomenaBodies; ++k) {
                c[kLon + k] = rows[k * kObservedFieldCount + 2];
            }
            c[kMoonDec] = rows[kMoon * kObservedFieldCount + 1];
            c[kElongation] = rows[kMercury * kObservedFieldCount + 10];
            c[kElongation + 1] = rows[kVenus * kObservedFieldCount + 10];
            const StateVector sun = state(kSun, t);
            c[kRate + kMoon] = distance_rate(state(kMoon, t), earth_->evaluate(t));
            for (int k = kMercury; k <= kEarth; ++k) {
                c[kRate + k] = distance_rate(state(k, t), sun);
            }
        });
        auto at = [&](std::size_t i, std::size_t channel) {
            return table[(i - lo) * kChannels + channel];
        };
        tasks.clear();
        auto longitude_brackets = [&](int a, int b, double offset) {
            for (std::size_t i = first; i < last; ++i) {
                const double ref0 = b < 0 ? 0.0 : at(i, kLon + b);
                const double ref1 = b < 0 ? 0.0 : at(i + 1, kLon + b);
                const double g0 = fmod_wrap_degrees_signed(at(i, kLon + a) - ref0 - offset);
                const double g1 = fmod_wrap_degrees_signed(at(i + 1, kLon + a) - ref1 - offset);
                if (((g0 < 0.0 && g1 >= 0.0) || (g0 > 0.0 && g1 <= 0.0)) &&
                    std::fabs(g1 - g0) < 90.0) {
                    tasks.push_back(
                        {TaskType::kLongitude, a, b, offset, false, node(i), node(i + 1)});
                }
            }
        };
        auto extremum_brackets = [&](TaskType type, int a, std::size_t channel, bool maxima,
                                     bool minima) {
            for (std::size_t i = std::max<std::size_t>(first, 1); i < last; ++i) {
                const double f0 = at(i - 1, channel);
                const double f1 = at(i, channel);
                const double f2 = at(i + 1, channel);
                if (maxima && f1 > f0 && f1 >= f2) {
                    tasks.push_back({type, a, -1, 0.0, true, node(i - 1), node(i + 1)});
                } else if (minima && f1 < f0 && f1 <= f2) {
                    tasks.push_back({type, a, -1, 0.0, false, node(i - 1), node(i + 1)});
                }
            }
        };
        auto rate_brackets = [&](int a) {
            for (std::size_t i = first; i < last; ++i) {
                const double r0 = at(i, kRate + a);
                const double r1 = at(i + 1, kRate + a);
                if ((r0 < 0.0 && r1 >= 0.0) || (r0 > 0.0 && r1 <= 0.0)) {
                    tasks.push_back({TaskType::kRate, a, -1, 0.0, r0 > 0.0, node(i), node(i + 1)});
                }
            }
        };
        for (int s = 0; s < 4; ++s) {
            longitude_brackets(kSun, -1, 90.0 * s);
        }
        for (int p = kMercury; p < static_cast<int>(kPhenomenaBodies); ++p) {
            longitude_brackets(p, kSun, 0.0);
            if (p >= kMars) {
                longitude_brackets(p, kSun, 180.0);
            }
            if (moon && pairs) {
                longitude_brackets(kMoon, p, 0.0);
            }
            for (int q = p + 1; pairs && q < static_cast<int>(kPhenomenaBodies); ++q) {
                longitude_brackets(p, q, 0.0);
            }
            rate_brackets(p);
        }
        rate_brackets(kEarth);
        extremum_brackets(TaskType::kDifference, kMercury, kElongation, true, false);
        extremum_brackets(TaskType::kDifference, kVenus, kElongation + 1, true, false);
        if (moon) {
            rate_brackets(kMoon);
            extremum_brackets(TaskType::kDifference, kMoon, kMoonDec, true, true);
        }

        roots.assign(tasks.size(), 0.0);
        for_each_record(tasks.size(), threads, [&](std::size_t k) {
            const Task& task = tasks[k];
            switch (task.type) {
            case TaskType::kLongitude: {
                auto g = [&](double t) {
                    const double ref = task.b < 0 ? 0.0 : lon(task.b, t);
                    return fmod_wrap_degrees_signed(lon(task.a, t) - ref - task.offset);
                };
                roots[k] = brent_root(g, task.t0, task.t1, kRootTolerance);
                break;
            }
            case TaskType::kRate:
                roots[k] = brent_root([&](double t) { return rate(task.a, t); }, task.t0, task.t1,
                                      kRootTolerance);
                break;
            case TaskType::kDifference: {
                auto d = [&](double t) {
                    return value(task.a, t + kDifferenceDays) - value(task.a, t - kDifferenceDays);
                };
                const double d0 = d(task.t0);
                const double d1 = d(task.t1);
                if (d0 * d1 <= 0.0) {
                    roots[k] = brent_root(d, task.t0, task.t1, kRootTolerance);
                } else {
                    const double sign = task.maximum ? -1.0 : 1.0;
                    roots[k] = brent_minimize([&](double t) { return sign * value(task.a, t); },
                                              task.t0, task.t1);
                }
                break;
            }
            }
        });
        const std::size_t before = events.size();
        events.resize(before + tasks.size());
        for_each_record(tasks.size(), threads, [&](std::size_t k) {
            const Task& task = tasks[k];
            const double t = roots[k];
            Phenomenon& e = events[before + k];
            e.jd_tdb = t;
            e.body = task.a;
            double ra[kObservedFieldCount];
            if (task.a != kEarth) { // the Earth has distances only
                row_of(task.a, t, ra);
            }
            switch (task.type) {
            case TaskType::kLongitude:
                if (task.a == kSun) {
                    e.kind = static_cast<PhenomenonKind>(
                        static_cast<int>(PhenomenonKind::kMarchEquinox) +
                        static_cast<int>(task.offset / 90.0));
                } else if (task.b == kSun) {
                    e.other = kSun;
                    e.value = ra[10];
                    if (task.offset == 180.0) {
                        e.kind = PhenomenonKind::kOpposition;
                    } else if (task.a == kMercury || task.a == kVenus) {
                        double rs[kObservedFieldCount];
                        row_of(kSun, t, rs);
                        e.kind = ra[4] < rs[4] ? PhenomenonKind::kInferiorConjunction
                                               : PhenomenonKind::kSuperiorConjunction;
                    } else {
                        e.kind = PhenomenonKind::kConjunction;
                    }
                } else {
                    double rb[kObservedFieldCount];
                    row_of(task.b, t, rb);
                    e.kind = PhenomenonKind::kConjunction;
                    e.other = task.b;
                    e.value = angular_separation_deg(radec_to_vec3(ra[0], ra[1]),
                                                     radec_to_vec3(rb[0], rb[1]));
                }
                break;
            case TaskType::kRate: {
                const bool moon = task.a == kMoon;
                const Vec3 r = position(state(task.a, t)) -
                               position(moon ? earth_->evaluate(t) : state(kSun, t));
                e.value = r.norm();
                e.kind =
                    moon ? (task.maximum ? PhenomenonKind::kApogee : PhenomenonKind::kPerigee)
                         : (task.maximum ? PhenomenonKind::kAphelion : PhenomenonKind::kPerihelion);
                break;
            }
            case TaskType::kDifference:
                if (task.a == kMoon) {
                    e.value = ra[1];
                    e.kind = task.maximum ? PhenomenonKind::kGreatestNorthDeclination
                                          : PhenomenonKind::kGreatestSouthDeclination;
                } else {
                    double rs[kObservedFieldCount];
                    row_of(kSun, t, rs);
                    e.value = ra[10];
                    e.kind = fmod_wrap_degrees_signed(ra[2] - rs[2]) > 0.0
                                 ? PhenomenonKind::kGreatestElongationEast
                                 : PhenomenonKind::kGreatestElongationWest;
                }
                break;
            }
        });
    }
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const Phenomenon& e) {
                                    return !(e.jd_tdb >= jd_start && e.jd_tdb < jd_end);
                                }),
                 events.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const Phenomenon& x, const Phenomenon& y) { return x.jd_tdb < y.jd_tdb; });
    return events;
}

} // namespace orrim::native
