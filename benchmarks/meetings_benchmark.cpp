// Figures for the meetings folder scan against a plain readdir, open and read loop over the same files,
// and for one upload pass against a plain libcurl loop posting the same bodies, held in memory, to the
// same loopback service. Beside them, to tell where the time goes: the program's HTTP client posting
// those bodies with no file work, and a plain libcurl loop that does the pass's file work too, one step
// after the other. Prints figures; asserts nothing.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/meetings/chunk_folder.hpp"
#include "src/meetings/upload.hpp"
#include "src/runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vek_lib;

constexpr int scan_chunks = 10'000;
constexpr int upload_chunks = 1'000;
constexpr std::size_t audio_size = 64 * 1024;

fs::path fresh_dir(const char* name) {
    std::random_device rd;
    fs::path p =
        fs::temp_directory_path() / (std::string("vantle-bench-") + name + "-" + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

std::string sidecar_text(const std::string& meeting, unsigned seq, const std::string& server) {
    nlohmann::ordered_json j = {{"meeting_id", meeting}, {"sequence", seq},
                                {"source", "mic"},       {"offset_ms", seq * 60000ull},
                                {"duration_ms", 60000},  {"server_url", server}};
    return j.dump();
}

void write_chunks(const fs::path& dir, int count, const std::string& server, const std::string& audio) {
    for (int i = 0; i < count; ++i) {
        const std::string meeting = "m" + std::to_string(i / 100);
        const fs::path folder = dir / meeting;
        fs::create_directories(folder);
        const std::string stem = "mic-" + std::to_string(i);
        std::ofstream(folder / (stem + ".m4a"), std::ios::binary) << audio;
        std::ofstream(folder / (stem + ".json"), std::ios::binary) << sidecar_text(meeting, i, server);
    }
}

// A chunk service on loopback that parses every multipart body and answers 201.
struct Service {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    Service() {
        server.Post(".*", [](const httplib::Request& req, httplib::Response& res) {
            res.status = req.has_file("audio") ? 201 : 400;
        });
        server.set_keep_alive_max_count(100'000);
        server.set_keep_alive_timeout(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Service() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

Service& service() {
    static Service s;
    return s;
}

double pass_seconds = 0, plain_seconds = 0, paired_plain_seconds = 0, paired_client_seconds = 0,
       paired_job_seconds = 0, scan_seconds = 0, plain_scan_seconds = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScanTenThousandChunks(benchmark::State& state) {
    const fs::path dir = fresh_dir("scan");
    write_chunks(dir, scan_chunks, "https://vek.example", "x");
    meetings::scan_pending_chunks(dir);  // warm the cache
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto chunks = meetings::scan_pending_chunks(dir);
        total += seconds_since(start);
        if (chunks.size() != scan_chunks) state.SkipWithError("scan missed chunks");
        benchmark::DoNotOptimize(chunks);
    }
    scan_seconds = total / static_cast<double>(state.iterations());
    fs::remove_all(dir);
}

template <class Visit>
void each_entry(const fs::path& folder, Visit&& visit) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') visit(folder / e->d_name);
    ::closedir(d);
}

// The floor of a scan: readdir over the meeting folders, then open and read every file in them.
std::size_t read_every_file(const fs::path& dir) {
    std::size_t files = 0;
    char buffer[4096];
    each_entry(dir, [&](const fs::path& meeting) {
        each_entry(meeting, [&](const fs::path& file) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
            ++files;
        });
    });
    return files;
}

void BM_PlainReadLoopTenThousandChunks(benchmark::State& state) {
    const fs::path dir = fresh_dir("plain-scan");
    write_chunks(dir, scan_chunks, "https://vek.example", "x");
    read_every_file(dir);  // warm the cache
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (read_every_file(dir) != 2 * scan_chunks) state.SkipWithError("the loop missed files");
        total += seconds_since(start);
    }
    plain_scan_seconds = total / static_cast<double>(state.iterations());
    fs::remove_all(dir);
}

struct EasyDelete {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MimeDelete {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

CURL* plain_easy() {
    static std::unique_ptr<CURL, EasyDelete> easy(curl_easy_init());
    return easy.get();
}

// Posts one chunk's form the plain way; false when the post failed.
bool post_chunk(const std::string& url, unsigned sequence, const std::string& audio) {
    CURL* easy = plain_easy();
    std::unique_ptr<curl_mime, MimeDelete> mime(curl_mime_init(easy));
    const std::string seq = std::to_string(sequence);
    const std::pair<const char*, std::string> fields[] = {
        {"sequence", seq}, {"source", "mic"}, {"offset_ms", "0"}, {"duration_ms", "60000"}};
    for (const auto& [name, value] : fields) {
        curl_mimepart* p = curl_mime_addpart(mime.get());
        curl_mime_name(p, name);
        curl_mime_data(p, value.data(), value.size());
    }
    curl_mimepart* p = curl_mime_addpart(mime.get());
    curl_mime_name(p, "audio");
    curl_mime_data(p, audio.data(), audio.size());
    curl_mime_filename(p, ("mic-" + seq + ".m4a").c_str());
    curl_mime_type(p, "audio/mp4");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    return curl_easy_perform(easy) == CURLE_OK;
}

// One plain libcurl loop posting the same bodies as a pass, held in memory; its time in seconds, or a
// negative one when a post failed.
double plain_loop_once() {
    static const std::string audio(audio_size, 'a');
    const std::string url = service().url() + "/app-api/v1/meetings/m0/chunks";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < upload_chunks; ++i)
        if (!post_chunk(url, static_cast<unsigned>(i), audio)) return -1;
    return seconds_since(start);
}

std::string read_whole(const fs::path& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// The pass's job done the plain way, one step after the other: list the meeting folders, read and
// parse every sidecar, then for each chunk in order read its audio, post it and remove its files. Its
// time in seconds, or a negative one when a post failed or a chunk was missed.
double plain_job_once(const fs::path& dir) {
    struct Chunk {
        std::string meeting;
        unsigned sequence;
        fs::path json, audio;
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<Chunk> chunks;
    each_entry(dir, [&](const fs::path& folder) {
        each_entry(folder, [&](const fs::path& file) {
            if (file.extension() != ".json") return;
            const auto meta = nlohmann::json::parse(read_whole(file));
            chunks.push_back(
                {meta["meeting_id"], meta["sequence"], file, fs::path(file).replace_extension(".m4a")});
        });
    });
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) {
        return a.meeting != b.meeting ? a.meeting < b.meeting : a.sequence < b.sequence;
    });
    const std::string base = service().url() + "/app-api/v1/meetings/";
    for (const Chunk& chunk : chunks) {
        if (!post_chunk(base + chunk.meeting + "/chunks", chunk.sequence, read_whole(chunk.audio))) return -1;
        ::unlink(chunk.json.c_str());
        ::unlink(chunk.audio.c_str());
        ::rmdir(chunk.audio.parent_path().c_str());
    }
    if (chunks.size() != upload_chunks) return -1;
    return seconds_since(start);
}

void BM_PlainCurlLoopThousandChunks(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const double seconds = plain_loop_once();
        if (seconds < 0) state.SkipWithError("a post failed");
        total += seconds;
    }
    plain_seconds = total / static_cast<double>(state.iterations());
}

// The program's HTTP client alone posting the pass's requests, bodies held in memory: no scan, no file.
asio::awaitable<bool> client_posts(std::shared_ptr<runtime::HttpClient> client, std::string audio) {
    meetings::ChunkMeta meta{"m0", 0, "mic", 0, 60000, service().url()};
    const meetings::UploadCredentials credentials{service().url(), "token"};
    for (int i = 0; i < upload_chunks; ++i) {
        meta.sequence = static_cast<std::uint32_t>(i);
        auto answer = co_await client->begin(meetings::chunk_upload_request(credentials, meta, audio)).get();
        if (!answer || answer->status != 201) co_return false;
    }
    co_return true;
}

void BM_UploadPassThousandChunks(benchmark::State& state) {
    // The program runs its passes and its HTTP client on one runtime of this size; so does this.
    runtime::Runtime rt(runtime::PROGRAM_WORKERS);
    auto client =
        runtime::HttpClient::create({runtime::CONNECT_TIMEOUT, runtime::REQUEST_TIMEOUT}, rt.executor())
            .value();
    const fs::path dir = fresh_dir("pass");
    meetings::Meetings m(dir, client);
    m.credentials.replace({service().url(), "token"});
    const std::string audio(audio_size, 'a');
    std::size_t sent = 0;
    platform::EventSender events = [&](const std::string& name, const platform::Json&) {
        sent += name == meetings::SEGMENT_EVENT;
    };
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        write_chunks(dir, upload_chunks, service().url(), audio);
        sent = 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        asio::co_spawn(rt.executor(), meetings::upload_pending(m, events, std::nullopt), asio::use_future)
            .get();
        total += seconds_since(start);
        if (sent != upload_chunks) state.SkipWithError("the pass did not send every chunk");
        // The loops to compare with right after each pass, so that what else the machine does weighs on
        // all alike.
        state.PauseTiming();
        const double plain = plain_loop_once();
        if (plain < 0) state.SkipWithError("a post of the plain loop failed");
        paired_plain_seconds += plain;
        const auto client_start = std::chrono::steady_clock::now();
        if (!asio::co_spawn(rt.executor(), client_posts(client, audio), asio::use_future).get())
            state.SkipWithError("a post of the HTTP client failed");
        paired_client_seconds += seconds_since(client_start);
        write_chunks(dir, upload_chunks, service().url(), audio);
        const double job = plain_job_once(dir);
        if (job < 0) state.SkipWithError("the plain loop over the chunk files failed");
        paired_job_seconds += job;
        state.ResumeTiming();
    }
    const auto iterations = static_cast<double>(state.iterations());
    pass_seconds = total / iterations;
    paired_plain_seconds /= iterations;
    paired_client_seconds /= iterations;
    paired_job_seconds /= iterations;
    fs::remove_all(dir);
}

BENCHMARK(BM_ScanTenThousandChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadLoopTenThousandChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadPassThousandChunks)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_PlainCurlLoopThousandChunks)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (scan_seconds > 0 && plain_scan_seconds > 0)
        std::printf("scan / plain readdir, open and read loop: %.2f (target at most 1.50)\n",
                    scan_seconds / plain_scan_seconds);
    if (pass_seconds > 0 && paired_plain_seconds > 0)
        std::printf("upload pass / plain libcurl loop run after each pass: %.2f (target at most 1.20)\n",
                    pass_seconds / paired_plain_seconds);
    if (paired_client_seconds > 0 && paired_plain_seconds > 0)
        std::printf("HTTP client alone (no files) / plain libcurl loop: %.2f\n",
                    paired_client_seconds / paired_plain_seconds);
    if (pass_seconds > 0 && paired_job_seconds > 0)
        std::printf(
            "upload pass / plain libcurl loop that also scans, reads and removes the chunk files: %.2f\n",
            pass_seconds / paired_job_seconds);
    return 0;
}
