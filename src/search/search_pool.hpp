// A pool of station, ingress and occultation searches run together over one span into
// one list of events ordered by epoch.
#pragma once

#include <mutex>
#include <vector>

#include "search/longitude_events.hpp"

namespace orrim::native {

// One search of a pool. target2 is set only for occultations; the radii (km) are 0
// except for occultations. The task shares ownership of its evaluators.
struct SearchTask {
    EventType type = EventType::STATION;
    EvaluatorPtr target;
    EvaluatorPtr target2;
    EvaluatorPtr observer;
    double r1_km = 0.0;
    double r2_km = 0.0;
};

// Tasks are only appended. The list is guarded by the pool's own mutex, and run works on
// a copy taken at its start, so tasks added while a run is in progress (from another
// thread) take part in later runs only.
class SearchPool {
  public:
    // Each throws std::invalid_argument "SearchPool.<method> requires ... evaluators"
    // when an evaluator is absent, and then appends nothing.
    void add_station_task(EvaluatorPtr target, EvaluatorPtr observer);
    void add_ingress_task(EvaluatorPtr target, EvaluatorPtr observer);
    void add_occultation_task(EvaluatorPtr target1, double r1_km, EvaluatorPtr target2,
                              double r2_km, EvaluatorPtr observer);

    // Runs every task in insertion order over [a, b] with grid step dt (find_stations,
    // find_ingresses, find_occultations) and returns all events sorted by jd (equal
    // epochs in no particular order). An error in any task aborts the run. Throws
    // std::invalid_argument "SearchPool.run: ..." for a non-finite bound or a step that
    // is not positive or too small, before any task runs.
    std::vector<SearchResult> run(double a, double b, double dt) const;

  private:
    void append(SearchTask task);

    mutable std::mutex mutex_;
    std::vector<SearchTask> tasks_;
};

} // namespace orrim::native
