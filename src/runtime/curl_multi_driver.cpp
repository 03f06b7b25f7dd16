#include "src/runtime/curl_multi_driver.hpp"

#include <asio/bind_executor.hpp>
#include <utility>

namespace vek_lib::runtime {
namespace {

HttpResult closed_error() {
    return std::unexpected(HttpError{HttpErrorKind::transport, "the HTTP client was closed"});
}

// Rounds of writing without a wait that one call may take, so a socket that is always writable cannot
// keep the strand.
constexpr int max_eager_writes = 4;

}  // namespace

std::shared_ptr<CurlMultiDriver> CurlMultiDriver::create(asio::any_io_executor executor) {
    auto driver = std::make_shared<CurlMultiDriver>(std::move(executor));
    if (!driver->multi_) return nullptr;
    CURLM* multi = driver->multi_.get();
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::on_socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, driver.get());
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::on_timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, driver.get());
    return driver;
}

CurlMultiDriver::CurlMultiDriver(asio::any_io_executor executor)
    : strand_(asio::make_strand(std::move(executor))), timer_(strand_), multi_(curl_multi_init()) {}

CurlMultiDriver::~CurlMultiDriver() {
    closed_ = true;  // curl's callbacks from here on change nothing
    for (auto& [fd, watch] : watches_) watch->descriptor.release();
    // Easy handles leave the multi handle before either is freed.
    for (auto& [easy, transfer] : running_) curl_multi_remove_handle(multi_.get(), easy);
}

void CurlMultiDriver::add(std::unique_ptr<Transfer> transfer) {
    if (closed_) return transfer->done(closed_error());
    CURL* easy = transfer->easy.get();
    auto& slot = running_[easy];
    slot = std::move(transfer);
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
        auto failed = std::move(slot);
        running_.erase(easy);
        failed->done(
            std::unexpected(HttpError{HttpErrorKind::transport, "the request could not be started"}));
        return;
    }
    run_now_ = false;  // the call below is what curl asks for on a new transfer
    act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMultiDriver::act(curl_socket_t fd, int events) {
    int still_running = 0;
    curl_multi_socket_action(multi_.get(), fd, events, &still_running);
    int eager_writes = 0;
    while (!closed_) {
        // A time-out of 0 is served here: through the timer it would come back as a handler of its own,
        // on whichever thread is free.
        if (run_now_) {
            run_now_ = false;
            curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &still_running);
            continue;
        }
        // A socket that curl wants to write to is nearly always writable at once (the rest of a request
        // body), so curl is let write at once: a wait for room would cost a round of the event loop, and
        // a write that finds no room only tells curl to wait, which it then does below.
        curl_socket_t eager = CURL_SOCKET_BAD;
        for (auto& watch : std::exchange(fresh_writes_, {})) {
            if (watch->removed || !(watch->wanted & CURL_POLL_OUT)) continue;
            if (eager == CURL_SOCKET_BAD && eager_writes < max_eager_writes)
                eager = watch->descriptor.native_handle();
            else
                arm(watch, true);
        }
        if (eager == CURL_SOCKET_BAD) break;
        ++eager_writes;
        curl_multi_socket_action(multi_.get(), eager, CURL_CSELECT_OUT, &still_running);
        if (auto found = watches_.find(eager); found != watches_.end() && !found->second->removed)
            arm(found->second, true);  // still something to write: now wait for room
    }
    finish_done();
}

// Enough for the one request the upload pass has on the wire and a few more of the updater.
constexpr std::size_t max_spare_handles = 4;

Easy CurlMultiDriver::take_easy() {
    {
        std::lock_guard held(spare_mutex_);
        if (!spare_.empty()) {
            Easy easy = std::move(spare_.back());
            spare_.pop_back();
            return easy;
        }
    }
    return Easy(curl_easy_init());
}

void CurlMultiDriver::keep_easy(Easy easy) {
    curl_easy_reset(easy.get());  // every option goes; the multi handle keeps the connections
    std::lock_guard held(spare_mutex_);
    if (spare_.size() < max_spare_handles) spare_.push_back(std::move(easy));
}

// Completions run after curl has returned, so that a caller resumed by one may start its next request.
void CurlMultiDriver::finish_done() {
    std::vector<std::pair<std::unique_ptr<Transfer>, CURLcode>> done;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running_.find(msg->easy_handle);
        if (it == running_.end()) continue;
        done.emplace_back(std::move(it->second), msg->data.result);
        running_.erase(it);
    }
    for (auto& [transfer, code] : done) {
        CURL* easy = transfer->easy.get();
        curl_multi_remove_handle(multi_.get(), easy);
        HttpResult result;
        if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer->body_cut)) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            if (transfer->body_cut) transfer->body.clear();
            result = HttpResponse{status, std::move(transfer->body)};
        } else {
            std::string text = transfer->error_text[0] ? transfer->error_text : curl_easy_strerror(code);
            auto kind =
                code == CURLE_URL_MALFORMAT ? HttpErrorKind::invalid_request : HttpErrorKind::transport;
            result = std::unexpected(HttpError{kind, std::move(text)});
        }
        // The handle is kept before the caller hears: its next request can take it at once.
        auto done = std::move(transfer->done);
        Easy handle = std::move(transfer->easy);
        transfer.reset();  // its form and headers go before the handle is reset
        keep_easy(std::move(handle));
        done(std::move(result));
    }
    // What curl asked for while finished transfers were taken out.
    if (!closed_ && (run_now_ || !fresh_writes_.empty())) {
        run_now_ = false;
        act(CURL_SOCKET_TIMEOUT, 0);
    }
}

void CurlMultiDriver::arm(const std::shared_ptr<Watch>& watch, bool for_writing) {
    using asio::posix::descriptor_base;
    bool& running = for_writing ? watch->writing : watch->reading;
    const int poll_bit = for_writing ? CURL_POLL_OUT : CURL_POLL_IN;
    if (running || !(watch->wanted & poll_bit)) return;
    running = true;
    watch->descriptor.async_wait(
        for_writing ? descriptor_base::wait_write : descriptor_base::wait_read,
        asio::bind_executor(strand_, [self = shared_from_this(), watch, for_writing](std::error_code ec) {
            (for_writing ? watch->writing : watch->reading) = false;
            if (watch->removed || self->closed_) return;
            if (!(watch->wanted & (for_writing ? CURL_POLL_OUT : CURL_POLL_IN))) return;  // no longer asked
            const int event = ec ? CURL_CSELECT_ERR : for_writing ? CURL_CSELECT_OUT : CURL_CSELECT_IN;
            self->act(watch->descriptor.native_handle(), event);
            if (!watch->removed && !self->closed_) self->arm(watch, for_writing);
        }));
}

int CurlMultiDriver::on_socket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    auto* driver = static_cast<CurlMultiDriver*>(self);
    if (driver->closed_ && what != CURL_POLL_REMOVE) return 0;
    try {
        auto found = driver->watches_.find(fd);
        if (what == CURL_POLL_REMOVE) {
            if (found == driver->watches_.end()) return 0;
            found->second->removed = true;
            found->second->descriptor.release();  // ends its waits; curl closes the socket itself
            driver->watches_.erase(found);
            return 0;
        }
        if (found == driver->watches_.end())
            found = driver->watches_.emplace(fd, std::make_shared<Watch>(driver->strand_, fd)).first;
        auto& watch = found->second;
        const bool fresh_write = (what & CURL_POLL_OUT) && !(watch->wanted & CURL_POLL_OUT);
        watch->wanted = what;
        driver->arm(watch, false);
        if (fresh_write)
            driver->fresh_writes_.push_back(watch);  // tried once curl returns, else waited for
        else
            driver->arm(watch, true);
        return 0;
    } catch (...) {
        return -1;  // curl then fails the transfers on this socket
    }
}

int CurlMultiDriver::on_timer(CURLM*, long timeout_ms, void* self) {
    auto* driver = static_cast<CurlMultiDriver*>(self);
    if (driver->closed_) return 0;
    // Only ever called from inside curl, on the strand: a time-out of 0 is served once curl returns.
    driver->run_now_ = timeout_ms == 0;
    if (timeout_ms <= 0) {
        driver->deadline_.reset();
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    driver->deadline_ = deadline;
    driver->wait_for_deadline();
    return 0;
}

// Curl moves its time-out with nearly every step of a transfer. The timer is only set anew when the
// time-out comes earlier than the wait running: a wait that ends early finds the later time-out and
// waits again. Cancelling on every move would wake a thread for each cancelled wait.
void CurlMultiDriver::wait_for_deadline() {
    if (!deadline_) return;
    if (timer_waiting_) {
        if (timer_.expiry() <= *deadline_) return;
        timer_.cancel();  // ends the running wait, which then waits again for the new time
        return;
    }
    timer_waiting_ = true;
    timer_.expires_at(*deadline_);
    timer_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](std::error_code) {
        self->timer_waiting_ = false;
        if (self->closed_ || !self->deadline_) return;
        if (std::chrono::steady_clock::now() < *self->deadline_) return self->wait_for_deadline();
        self->deadline_.reset();
        self->act(CURL_SOCKET_TIMEOUT, 0);
    }));
}

void CurlMultiDriver::close() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    auto left = std::exchange(running_, {});
    for (auto& [easy, transfer] : left) {
        curl_multi_remove_handle(multi_.get(), easy);
        transfer->done(closed_error());
    }
    for (auto& [fd, watch] : watches_) {
        watch->removed = true;
        watch->descriptor.release();
    }
    watches_.clear();
    fresh_writes_.clear();
}

}  // namespace vek_lib::runtime
