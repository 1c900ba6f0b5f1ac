#pragma once
// One budget for the memory of the photos being decoded and read at once,
// across all threads: a photo that would pass it waits until the others have
// given back enough; a photo larger than the whole budget is read alone.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace plotwell {

// 512 MB: room for a dozen 12-megapixel phone photos at once, or one photo
// of the largest phone cameras (200 megapixels), which then runs alone.
inline constexpr std::size_t kDecodeBudgetBytes = std::size_t{512} << 20;

class DecodeBudget {
public:
    // What one photo holds of the budget until it is dropped (or moved on).
    class Reservation {
    public:
        Reservation() = default;
        ~Reservation() { release(); }
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

        std::size_t bytes() const { return bytes_; }
        // Gives the bytes back now.
        void release();

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
        DecodeBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };

    explicit DecodeBudget(std::size_t bytes = kDecodeBudgetBytes) : limit_(bytes) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // Waits until `bytes` fit beside what is held (or, for more than the
    // whole budget, until nothing is held) and takes them. Callers are served
    // in the order they came, so a large photo is not passed by small ones
    // for ever.
    Reservation reserve(std::size_t bytes);

    std::size_t limit() const { return limit_; }
    // What is held now.
    std::size_t held() const;
    // How many callers are waiting in reserve().
    std::size_t waiting() const;

private:
    void give_back(std::size_t bytes);

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t held_ = 0;
    std::uint64_t next_ticket_ = 0; // the ticket the next caller gets
    std::uint64_t serving_ = 0;     // the ticket whose turn it is
};

// Returns the memory that this process has freed but its allocator still
// keeps (in every thread's arena) to the system.
void release_freed_memory();

// The budget that every photo decoded in this process shares.
DecodeBudget& shared_decode_budget();

} // namespace plotwell
