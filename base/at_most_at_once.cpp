/*
 * Runs work items on min(count, atOnce) threads, which claim indices from a shared atomic counter.
 * The first exception is kept and rethrown after every thread has joined.
 */
#include "base/at_most_at_once.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace seekmark {

void RunAtMostAtOnce(std::size_t count, std::size_t atOnce,
                     const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto worker = [&] {
        // next++ hands each index to one worker only; once failed is set, no worker claims another
        // item.
        for (std::size_t i = next++; i < count && !failed; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    // An atOnce of 0 counts as 1, and a count of 0 starts no thread; count 3 with atOnce 8 gives 3
    // threads.
    const std::size_t workers = std::min(count, std::max<std::size_t>(atOnce, 1));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back(worker);
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace seekmark
