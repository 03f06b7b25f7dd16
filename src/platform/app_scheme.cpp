/*
 * Answers requests for embedded files, with a head start on those the page names. prepare()
 * decompresses the page at once and its files on a detached thread; app_response() looks the path
 * up in the table, takes the prepared bytes if there are any and decompresses otherwise. The two
 * sides meet in a map of futures under one mutex.
 */
#include "src/platform/app_scheme.hpp"

#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "src/platform/ipc.hpp"

namespace vek_lib::platform {

void PreparedAssets::prepare(const config::AssetTable& assets, std::string_view page_path) {
    const config::Asset* page = assets.find(page_path);
    if (!page) return;
    auto page_bytes = config::decompress(*page);
    std::vector<std::pair<const config::Asset*, std::promise<Bytes>>> work;
    {
        std::lock_guard lock(files_->mutex);
        if (page_bytes) {
            // Group 1 is the path alone: src="/assets/a.js" gives /assets/a.js.
            static const std::regex named(R"re((?:src|href)="(/assets/[^"]+)")re");
            for (std::sregex_iterator it(page_bytes->begin(), page_bytes->end(), named), end; it != end;
                 ++it) {
                const config::Asset* asset = assets.find((*it)[1].str());
                // A file named twice is queued once, since its first mention has already entered
                // the map.
                if (!asset || files_->ready.contains(asset->path)) continue;
                std::promise<Bytes> promise;
                // Entered before the thread starts, so an early take() waits for this result
                // instead of finding nothing.
                files_->ready.emplace(std::string(asset->path), promise.get_future().share());
                work.emplace_back(asset, std::move(promise));
            }
        }
        std::promise<Bytes> ready_page;
        // Moved only now, because the matches above point into these bytes. A failed decompression
        // is stored too.
        ready_page.set_value(std::move(page_bytes));
        files_->ready.insert_or_assign(std::string(page_path), ready_page.get_future().share());
    }
    if (work.empty()) return;
    // The table is constant and lives as long as the program.
    std::thread([work = std::move(work)]() mutable {
        for (auto& [asset, promise] : work) promise.set_value(config::decompress(*asset));
    }).detach();
}

std::optional<PreparedAssets::Bytes> PreparedAssets::take(std::string_view path) {
    std::shared_future<Bytes> file;
    {
        std::lock_guard lock(files_->mutex);
        auto found = files_->ready.find(path);
        if (found == files_->ready.end()) return std::nullopt;
        file = std::move(found->second);
        files_->ready.erase(found);
    }
    // Waits with the mutex released, so a file still being decoded does not hold up a take() of
    // another.
    return file.get();
}

SchemeResponse app_response(const config::AssetTable& assets, std::string_view uri, std::string_view path,
                            const std::string& page_policy, PreparedAssets* prepared) {
    const config::Asset* asset = on_app_origin(uri) ? assets.find(path) : nullptr;
    if (!asset) return error_response(404, "not found: " + std::string(path));
    std::optional<PreparedAssets::Bytes> taken = prepared ? prepared->take(asset->path) : std::nullopt;
    // A prepared failure counts as taken and leads to the 500 below without a second try.
    auto bytes = taken ? std::move(*taken) : config::decompress(*asset);
    if (!bytes) return error_response(500, "cannot read " + std::string(path) + ": " + bytes.error());
    SchemeResponse response{200, std::string(asset->content_type), std::move(*bytes), {}};
    if (config::is_page(*asset)) response.headers.emplace("Content-Security-Policy", page_policy);
    return response;
}

}  // namespace vek_lib::platform
