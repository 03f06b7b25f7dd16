#pragma once
// Shared fixtures of the meetings and runtime tests: chunk writers, an event
// recorder, a loopback chunk service and a way to run a coroutine to its end.
#include <httplib.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/platform/bridge.hpp"
#include "temp_dir.hpp"

namespace vek_test {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string sidecar(const std::string& meeting_id, unsigned sequence, const std::string& source,
                           const std::string& server_url, std::uint64_t offset_ms = 0,
                           std::uint64_t duration_ms = 60000) {
    nlohmann::ordered_json j = {{"meeting_id", meeting_id},   {"sequence", sequence},
                                {"source", source},           {"offset_ms", offset_ms},
                                {"duration_ms", duration_ms}, {"server_url", server_url}};
    return j.dump();
}

// Writes <folder>/<stem>.m4a and then its sidecar, as a recorder would.
inline void write_chunk(const fs::path& meetings_dir, const std::string& folder, const std::string& stem,
                        const std::string& sidecar_text, std::string_view audio = "audio-bytes") {
    write_file(meetings_dir / folder / (stem + ".m4a"), audio);
    write_file(meetings_dir / folder / (stem + ".json"), sidecar_text);
}

struct Event {
    std::string name;
    nlohmann::json payload;
};

class EventLog {
  public:
    vek_lib::platform::EventSender sender() {
        return [this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard held(mutex_);
            events_.push_back({name, payload});
        };
    }
    std::vector<Event> events() {
        std::lock_guard held(mutex_);
        return events_;
    }
    std::size_t count(const std::string& name) {
        std::lock_guard held(mutex_);
        std::size_t n = 0;
        for (const auto& e : events_) n += e.name == name;
        return n;
    }

  private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

template <class T>
T run_sync(asio::any_io_executor ex, asio::awaitable<T> task) {
    return asio::co_spawn(ex, std::move(task), asio::use_future).get();
}

// Polls `done` until it holds or the deadline passes.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// What the loopback service saw of one request; the multipart body is parsed by httplib.
struct Received {
    std::string method;
    std::string target;
    std::string authorization;
    std::string accept;
    std::string content_type;
    std::vector<httplib::MultipartFormData> parts;
    std::string expect;
};

struct Reply {
    int status = 201;
    std::string body;
};

// A chunk service on 127.0.0.1; `answer` decides each reply and may block to hold a pass mid-way.
class ChunkServer {
  public:
    explicit ChunkServer(std::function<Reply(const Received&)> answer) : answer_(std::move(answer)) {
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
            Received r{req.method,
                       req.target,
                       req.get_header_value("Authorization"),
                       req.get_header_value("Accept"),
                       req.get_header_value("Content-Type"),
                       {},
                       req.get_header_value("Expect")};
            if (req.is_multipart_form_data()) {
                reader(
                    [&](const httplib::MultipartFormData& part) {
                        r.parts.push_back(part);
                        return true;
                    },
                    [&](const char* data, std::size_t len) {
                        r.parts.back().content.append(data, len);
                        return true;
                    });
            } else {
                reader([](const char*, std::size_t) { return true; });
            }
            {
                std::lock_guard held(mutex_);
                received_.push_back(r);
            }
            const Reply reply = answer_(r);
            res.status = reply.status;
            if (!reply.body.empty()) res.set_content(reply.body, "application/json");
        });
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing before the server runs, which would leave the join below hanging.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ChunkServer() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Received> received() {
        std::lock_guard held(mutex_);
        return received_;
    }

  private:
    std::function<Reply(const Received&)> answer_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

// Holds requests until opened, so a test can act while a pass waits for its answer.
class Gate {
  public:
    void wait() {
        std::unique_lock held(mutex_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(held, [&] { return open_; });
    }
    void open() {
        std::lock_guard held(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool someone_waiting(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock held(mutex_);
        return cv_.wait_for(held, limit, [&] { return waiting_ > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    int waiting_ = 0;
};

}  // namespace vek_test
