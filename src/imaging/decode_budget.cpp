#include "imaging/decode_budget.h"

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "imaging/byte_buffer.h"

namespace plotwell {

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void DecodeBudget::Reservation::release() {
    if (budget_ != nullptr)
        budget_->give_back(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

DecodeBudget::Reservation DecodeBudget::reserve(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    changed_.wait(lock,
                  [&] { return ticket == serving_ && (held_ == 0 || held_ + bytes <= limit_); });
    held_ += bytes;
    ++serving_;
    lock.unlock();
    changed_.notify_all(); // the next in line may fit too
    return Reservation(this, bytes);
}

std::size_t DecodeBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t DecodeBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(next_ticket_ - serving_);
}

void DecodeBudget::give_back(std::size_t bytes) {
    // A large photo's readers free many blocks of a few to a few dozen MB;
    // glibc keeps such freed blocks in the freeing thread's arena, out of
    // reach of the other threads, so every thread that once read a large
    // photo would go on holding up to that photo's scratch. Handing them
    // back to the system before the budget is given back keeps what the
    // process holds to what the budget counts (it costs a few milliseconds
    // against the seconds that reading such a photo takes).
    if (bytes > kKeptBufferBytes)
        release_freed_memory();
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

void release_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

DecodeBudget& shared_decode_budget() {
    static DecodeBudget budget;
    return budget;
}

} // namespace plotwell
