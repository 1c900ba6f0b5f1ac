#pragma once
// Value holders: an editable text or flag that notifies its observers on every
// write. Fields of the section view show and edit them; the harvest reads
// them back. They hold no widget pointers of their own, so a holder can
// outlive the field that showed it.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QString>

namespace plotwell {

template <typename T> class ValueHolder {
public:
    using Observer = std::function<void()>;

    ValueHolder() = default;
    explicit ValueHolder(T value) : value_(std::move(value)) {}
    ValueHolder(const ValueHolder&) = delete;
    ValueHolder& operator=(const ValueHolder&) = delete;

    const T& get() const { return value_; }

    // Stores the value and notifies every observer, also when it is unchanged.
    void set(T value) {
        value_ = std::move(value);
        // Observers may add observers while they run; walk by index over the
        // ones present now.
        const std::size_t n = observers_.size();
        for (std::size_t i = 0; i < n && i < observers_.size(); ++i) {
            Observer copy = observers_[i];
            copy();
        }
    }

    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

private:
    T value_{};
    std::vector<Observer> observers_;
};

using TextHolder = ValueHolder<QString>;
using FlagHolder = ValueHolder<bool>;
using TextHolderPtr = std::shared_ptr<TextHolder>;
using FlagHolderPtr = std::shared_ptr<FlagHolder>;

inline TextHolderPtr make_text_holder(QString value = {}) {
    return std::make_shared<TextHolder>(std::move(value));
}
inline FlagHolderPtr make_flag_holder(bool value = false) {
    return std::make_shared<FlagHolder>(value);
}

} // namespace plotwell
