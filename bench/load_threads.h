// Load of the measurement's own: threads of this process that do one thing
// again and again, without pause, for as long as the object lives.
#ifndef VORN_BENCH_LOAD_THREADS_H
#define VORN_BENCH_LOAD_THREADS_H

#include <atomic>
#include <thread>
#include <vector>

namespace vorn::bench {

class LoadThreads {
public:
    template <typename Work>
    LoadThreads(int count, Work work) {
        for (int t = 0; t < count; ++t) {
            threads_.emplace_back([this, work] {
                while (!stop_.load(std::memory_order_relaxed)) work();
            });
        }
    }
    ~LoadThreads() {
        stop_.store(true);
        for (auto& t : threads_) t.join();
    }
    LoadThreads(const LoadThreads&) = delete;
    LoadThreads& operator=(const LoadThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace vorn::bench

#endif
