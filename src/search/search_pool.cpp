/*
 * Queues searches over evaluators and runs them all over one interval and step, merging their
 * events into a single list ordered by epoch. Tasks are checked for absent evaluators when added,
 * while the interval and step are checked at the start of a run. The task list is the only state
 * used here; a mutex guards it, and a run leaves it unchanged, so a later run repeats the same
 * tasks.
 */
#include "search/search_pool.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orrim::native {

void SearchPool::append(SearchTask task) {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
}

void SearchPool::add_station_task(EvaluatorPtr target, EvaluatorPtr observer) {
    // Checked before the append, so a rejected call leaves the task list as it was.
    if (!target || !observer) {
        throw std::invalid_argument(
            "SearchPool.add_station_task requires target and observer evaluators");
    }
    append({EventType::STATION, std::move(target), nullptr, std::move(observer), 0.0, 0.0});
}

void SearchPool::add_ingress_task(EvaluatorPtr target, EvaluatorPtr observer) {
    if (!target || !observer) {
        throw std::invalid_argument(
            "SearchPool.add_ingress_task requires target and observer evaluators");
    }
    append({EventType::INGRESS, std::move(target), nullptr, std::move(observer), 0.0, 0.0});
}

void SearchPool::add_occultation_task(EvaluatorPtr target1, double r1_km, EvaluatorPtr target2,
                                      double r2_km, EvaluatorPtr observer) {
    if (!target1 || !target2 || !observer) {
        throw std::invalid_argument(
            "SearchPool.add_occultation_task requires target1, target2 and observer evaluators");
    }
    // The radii stay paired with their targets by position: r1_km with target1, r2_km with
    // target2.
    append({EventType::OCCULTATION, std::move(target1), std::move(target2), std::move(observer),
            r1_km, r2_km});
}

std::vector<SearchResult> SearchPool::run(double a, double b, double dt) const {
    check_search_span("SearchPool.run", "a", "b", "dt", a, b, dt);
    std::vector<SearchTask> tasks;
    {
        // The lock covers only the copy, so tasks can be added during a long search; they take
        // effect from the next run.
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks = tasks_;
    }
    std::vector<SearchResult> results;
    for (const SearchTask& task : tasks) {
        switch (task.type) {
        case EventType::STATION:
            for (const double e : find_stations(task.target, task.observer, a, b, dt)) {
                results.push_back({EventType::STATION, e, "STATION", 0.0});
            }
            break;
        case EventType::INGRESS:
            for (const double e : find_ingresses(task.target, task.observer, a, b, dt)) {
                results.push_back({EventType::INGRESS, e, "INGRESS", 0.0});
            }
            break;
        case EventType::OCCULTATION:
            for (const OccultationEvent& e : find_occultations(
                     task.target, task.r1_km, task.target2, task.r2_km, task.observer, a, b, dt)) {
                results.push_back(
                    {EventType::OCCULTATION, e.t_mid, "OCCULTATION", e.separation_min});
            }
            break;
        }
    }
    // Results arrive grouped by task, so epochs 5, 9 from one task and 7 from the next become 5,
    // 7, 9. Events with equal epochs have no guaranteed order.
    std::sort(results.begin(), results.end(),
              [](const SearchResult& x, const SearchResult& y) { return x.jd < y.jd; });
    return results;
}

} // namespace orrim::native
