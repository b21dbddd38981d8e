// The record loop's guards that the host reaches only through timing or fork: the
// interruption check (polled on the calling thread, stopping every member), the team
// never larger than the records, the thread-count bound and the fresh-thread path of a
// forked child.
#include <doctest/doctest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "math/record_loop.hpp"

using namespace orrim::native;

namespace {

// The thread sanitizer does not see libgomp's synchronisation (not instrumented) and does
// not follow a forked child that starts threads: there the loops run on one thread and
// the fork case is left out.
#if defined(__SANITIZE_THREAD__)
constexpr int kTeam = 1;
constexpr bool kThreadSanitizer = true;
#else
constexpr int kTeam = 4;
constexpr bool kThreadSanitizer = false;
#endif

bool always_stop(void*) {
    return true;
}

bool count_polls(void* ctx) {
    ++*static_cast<int*>(ctx);
    return false;
}

} // namespace

TEST_CASE("record loop: an interruption check that answers true stops the loop") {
    for (const int threads : {1, kTeam}) {
        std::atomic<std::size_t> done{0};
        const RecordPollScope scope(&always_stop, nullptr);
        CHECK_THROWS_AS(for_each_record(100000, threads,
                                        [&](std::size_t) {
                                            std::this_thread::sleep_for(
                                                std::chrono::microseconds(20));
                                            ++done;
                                        }),
                        Interrupted);
        CHECK(done.load() < 100000);
    }
}

TEST_CASE("record loop: without a stop every record runs once and the check is polled") {
    int polls = 0;
    std::vector<int> hits(5000, 0);
    {
        const RecordPollScope scope(&count_polls, &polls);
        for_each_record(hits.size(), kTeam, [&](std::size_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            ++hits[i];
        });
    }
    for (const int h : hits) {
        CHECK(h == 1);
    }
    CHECK(polls >= 1);
    // Outside the scope the check is no longer called.
    const int before = polls;
    for_each_record(5000, kTeam, [&](std::size_t) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    });
    CHECK(polls == before);
}

TEST_CASE("record loop: team sizes outside [0, four per processor] are refused") {
    const int limit = record_thread_limit();
    CHECK(limit >= 4);
    CHECK_NOTHROW(check_thread_count(0));
    CHECK_NOTHROW(check_thread_count(limit));
    CHECK_THROWS_AS(check_thread_count(-1), std::invalid_argument);
    CHECK_THROWS_AS(check_thread_count(limit + 1), std::invalid_argument);
    CHECK_THROWS_WITH_AS(for_each_record(10, 2147483647, [](std::size_t) {}),
                         doctest::Contains("threads must be within [0, "), std::invalid_argument);
    // A team as large as allowed over fewer records than members.
    std::vector<int> hits(70, 0);
    for_each_record(hits.size(), kThreadSanitizer ? 1 : limit, [&](std::size_t i) { ++hits[i]; });
    for (const int h : hits) {
        CHECK(h == 1);
    }
}

TEST_CASE("record loop: a child forked after a parallel loop runs its loops on its own threads" *
          doctest::skip(kThreadSanitizer)) {
    std::vector<double> parent(10000, 0.0);
    for_each_record(parent.size(), kTeam,
                    [&](std::size_t i) { parent[i] = static_cast<double>(i) * 0.5; });
    CHECK_FALSE(in_forked_child());
    const pid_t pid = fork();
    REQUIRE(pid >= 0);
    if (pid == 0) {
        std::vector<double> child(10000, 0.0);
        for_each_record(child.size(), kTeam,
                        [&](std::size_t i) { child[i] = static_cast<double>(i) * 0.5; });
        _exit(in_forked_child() && child == parent ? 0 : 1);
    }
    int status = 0;
    // A child stuck on the parent's thread pool would never end; ten seconds is plenty.
    for (int k = 0; k < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL("the forked child hung");
    }
    CHECK(WIFEXITED(status));
    CHECK(WEXITSTATUS(status) == 0);
}
