#pragma once
// Work items done on several threads, results taken in item order on the
// calling thread. Each worker builds its own state once (decoders with their
// buffers) and keeps it for all its items.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace plotwell {

template <typename Result> class OrderedPool {
public:
    // `make_worker` runs on each worker thread and returns the function that
    // does item i there. It must not throw out of the item function; a
    // thrown exception is turned into `on_error`'s result.
    using ItemFunction = std::function<Result(std::size_t)>;

    OrderedPool(std::size_t count, unsigned threads, std::function<ItemFunction()> make_worker,
                std::function<Result(std::size_t, const std::exception&)> on_error)
        : results_(count), make_worker_(std::move(make_worker)), on_error_(std::move(on_error)) {
        const std::size_t n = std::min<std::size_t>(std::max(1u, threads), count);
        workers_.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~OrderedPool() {
        stop_ = true;
        for (std::thread& t : workers_)
            t.join();
    }

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // Waits for item i and takes its result (each item once).
    Result take(std::size_t i) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return results_[i].has_value(); });
        Result r = std::move(*results_[i]);
        results_[i].reset();
        return r;
    }

private:
    void work() {
        ItemFunction item;
        try {
            item = make_worker_();
        } catch (const std::exception&) {
            const std::exception_ptr failure = std::current_exception();
            item = [this, failure](std::size_t i) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& err) {
                    return on_error_(i, err);
                }
            };
        }
        for (;;) {
            if (stop_)
                return;
            const std::size_t i = next_.fetch_add(1);
            if (i >= results_.size())
                return;
            std::optional<Result> r;
            try {
                r.emplace(item(i));
            } catch (const std::exception& e) {
                r.emplace(on_error_(i, e));
            }
            {
                std::lock_guard lock(mutex_);
                results_[i] = std::move(r);
            }
            ready_.notify_all();
        }
    }

    std::vector<std::optional<Result>> results_;
    std::function<ItemFunction()> make_worker_;
    std::function<Result(std::size_t, const std::exception&)> on_error_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::thread> workers_;
};

} // namespace plotwell
