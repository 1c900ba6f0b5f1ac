#include "editor/update_worker.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <utility>

namespace plotwell {

namespace {

constexpr const char* kWindowGone = "main window no longer exists";

class HandOverReceiver;

// Shared by the worker and the receiver. The receiver clears `receiver` under
// the lock when it is destroyed, so the worker posts only to a live object.
struct HandOverState {
    std::mutex mutex;
    HandOverReceiver* receiver = nullptr;
    bool handed_over = false;
};

// Lives on the user-interface thread as a child of the window, so it goes
// when the window goes. Only tasks posted to it touch `found` and the window.
class HandOverReceiver final : public QObject {
public:
    HandOverReceiver(QWidget* window, UpdateFound found, std::shared_ptr<HandOverState> state)
        : QObject(window), window_(window), found_(std::move(found)), state_(std::move(state)) {
        state_->receiver = this;
    }
    ~HandOverReceiver() override {
        std::lock_guard lock(state_->mutex);
        state_->receiver = nullptr;
    }

    void deliver(const UpdateOffer& offer) {
        if (window_ && found_)
            found_(offer.version, offer.notes);
        deleteLater();
    }

private:
    QPointer<QWidget> window_;
    UpdateFound found_;
    std::shared_ptr<HandOverState> state_;
};

Result<void> post_offer(HandOverState& state, UpdateOffer offer) {
    std::lock_guard lock(state.mutex);
    HandOverReceiver* receiver = state.receiver;
    if (!receiver)
        return Error{kWindowGone};
    const bool posted = QMetaObject::invokeMethod(
        receiver, [receiver, offer = std::move(offer)] { receiver->deliver(offer); },
        Qt::QueuedConnection);
    if (!posted)
        return Error{"could not post the update to the main window"};
    state.handed_over = true;
    return {};
}

// Without an offer the receiver has nothing left to do.
void release_receiver(HandOverState& state) {
    std::lock_guard lock(state.mutex);
    if (state.receiver && !state.handed_over)
        state.receiver->deleteLater();
}

} // namespace

std::thread launch_update_worker(QWidget* window, UpdateFound found, UpdateWorkerBody body) {
    auto state = std::make_shared<HandOverState>();
    if (window)
        new HandOverReceiver(window, std::move(found), state);
    return std::thread([state, body = std::move(body)] {
        body([&state](UpdateOffer offer) { return post_offer(*state, std::move(offer)); });
        release_receiver(*state);
    });
}

} // namespace plotwell
