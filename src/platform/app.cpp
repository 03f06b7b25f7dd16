/*
 * Keeps the state and listeners that copies of a handle share, passes events to the backend, and
 * collects what the builder is given. Copies hold the same two pointers, so what one registers
 * another finds. The registry and the listener list each have their own mutex.
 */
#include "src/platform/app.hpp"

#include <algorithm>

namespace vek_lib::platform {

void StateRegistry::put(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(type, std::move(value));
}

std::shared_ptr<void> StateRegistry::get(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(type);
    // The caller gets its own share of the value, which stays valid after clear() or a replacing
    // put().
    return found == values_.end() ? nullptr : found->second;
}

void StateRegistry::clear() {
    decltype(values_) dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(values_);
    }  // released outside the lock: a value's destructor may look up another
}

AppHandle::AppHandle(std::shared_ptr<Backend> backend)
    : backend_(std::move(backend)), shared_(std::make_shared<Shared>()) {}

EventSender AppHandle::event_sender() const {
    // Captures only the backend, so a sender that is kept does not itself hold the registered
    // state or listeners.
    return [backend = backend_](const std::string& event, Json payload) {
        backend->emit(event, std::move(payload));
    };
}

// Listeners are swapped out under the lock but destroyed on return, after the states are cleared,
// so a destructor that calls unlisten finds the mutex free.
void AppHandle::release_all() const {
    decltype(shared_->listeners) dropped;
    {
        std::lock_guard lock(shared_->listeners_mutex);
        dropped.swap(shared_->listeners);
    }
    shared_->states.clear();
}

std::uint64_t AppHandle::listen(const std::string& event, NativeListener listener) const {
    std::lock_guard lock(shared_->listeners_mutex);
    auto id = shared_->next_listener++;
    shared_->listeners.push_back({id, {event, std::move(listener)}});
    return id;
}

void AppHandle::unlisten(std::uint64_t id) const {
    std::lock_guard lock(shared_->listeners_mutex);
    std::erase_if(shared_->listeners, [id](const auto& entry) { return entry.first == id; });
}

void AppHandle::notify_listeners(const std::string& event, const Json& payload) const {
    // Copy first: a listener may listen or unlisten while it runs.
    std::vector<NativeListener> matching;
    {
        std::lock_guard lock(shared_->listeners_mutex);
        for (const auto& [id, entry] : shared_->listeners)
            if (entry.first == event) matching.push_back(entry.second);
    }
    // A listener removed by an earlier one still gets this event; one added meanwhile waits for
    // the next.
    for (const auto& listener : matching) listener(payload);
}

void AppHandle::show_main_window() const {
    if (!backend_->has_main_window()) return;
    (void)backend_->unminimize_main_window();
    (void)backend_->show_main_window();
    (void)backend_->focus_main_window();
}

Builder& Builder::service(Service service) {
    services_.push_back(std::move(service));
    return *this;
}

// A second call replaces the table, whereas service() appends.
Builder& Builder::commands(CommandTable table) {
    commands_ = std::move(table);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

}  // namespace vek_lib::platform
