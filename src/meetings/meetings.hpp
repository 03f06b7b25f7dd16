#pragma once
// The meetings module's shared state, created once at start and kept for the whole run.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "src/runtime/async_mutex.hpp"
#include "src/runtime/http_client.hpp"
#include "src/runtime/wake_signal.hpp"

namespace vek_lib::meetings {

inline constexpr std::chrono::seconds UPLOAD_INTERVAL{30};
inline constexpr std::size_t MEETING_ID_MAX_LEN = 64;

// Stored as the web client sends them. `user_id` names the signed-in user on that server, so that
// each meeting's audio goes only with its own user's token (see meeting_owner.hpp).
struct UploadCredentials {
    std::string server_url;
    std::string token;
    std::optional<std::string> user_id = std::nullopt;

    bool operator==(const UploadCredentials&) const = default;
};

// The optional credentials behind an ordinary lock that is only ever held for a copy, a replacement
// or an emptying.
class GuardedCredentials {
  public:
    std::optional<UploadCredentials> copy() {
        std::lock_guard held(mutex_);
        return value_;
    }
    void replace(UploadCredentials credentials) {
        std::lock_guard held(mutex_);
        value_ = std::move(credentials);
    }
    void clear() {
        std::lock_guard held(mutex_);
        value_.reset();
    }
    // Empties them only while they still equal `expected`, so a sign-in made meanwhile survives.
    bool clear_if(const UploadCredentials& expected) {
        std::lock_guard held(mutex_);
        if (value_ != expected) return false;
        value_.reset();
        return true;
    }

  private:
    std::mutex mutex_;
    std::optional<UploadCredentials> value_;
};

struct Meetings {
    Meetings(std::filesystem::path dir, std::shared_ptr<runtime::HttpClient> client)
        : meetings_dir(std::move(dir)), http_client(std::move(client)) {}
    Meetings(const Meetings&) = delete;
    Meetings& operator=(const Meetings&) = delete;

    const std::filesystem::path meetings_dir;
    const std::shared_ptr<runtime::HttpClient> http_client;
    GuardedCredentials credentials;   // empty at start: uploads signed out
    runtime::AsyncMutex upload_lock;  // held by each pass from its start to its end
    runtime::WakeSignal upload_wakeup;
    // Flushes waiting for the upload lock. An ended meeting's last minutes go before any other meeting's
    // backlog: a background pass stops taking chunks while one waits.
    std::atomic<int> flushes_waiting{0};
};

// 1 to 64 characters, each a decimal digit, "A"-"F", "a"-"f" or "-".
bool is_meeting_id(std::string_view text);

}  // namespace vek_lib::meetings
