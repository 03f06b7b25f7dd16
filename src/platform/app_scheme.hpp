#pragma once
// The "app" scheme's answers: the embedded web client's files on app://localhost, pages with the
// content security policy. Portable: the back end only forwards the request's address and path.
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "config/asset_table.hpp"
#include "src/platform/scheme_response.hpp"

namespace vek_lib::platform {

// The page and the files it names under /assets/ (its script, style sheet and preloaded picture),
// decompressed ahead on a thread of their own while the web process starts, so that first content does
// not wait on the main thread's decoding. Each is handed out once: WebKit keeps what it was given.
class PreparedAssets {
  public:
    using Bytes = std::expected<std::string, std::string>;

    // Starts the work; the page itself is ready when this returns.
    void prepare(const config::AssetTable& assets, std::string_view page_path);

    // The decompressed file, waiting for it when it is still being decoded; none when it was not
    // prepared or was taken already.
    std::optional<Bytes> take(std::string_view path);

  private:
    struct Files {
        std::mutex mutex;
        std::map<std::string, std::shared_future<Bytes>, std::less<>> ready;
    };
    std::shared_ptr<Files> files_ = std::make_shared<Files>();
};

// The file at `path` of the table when `uri` is on the app origin; 404 otherwise, 500 when it cannot be
// read. A page carries `page_policy` as its Content-Security-Policy header. A file found in `prepared`
// is taken from there instead of being decompressed again.
SchemeResponse app_response(const config::AssetTable& assets, std::string_view uri, std::string_view path,
                            const std::string& page_policy, PreparedAssets* prepared = nullptr);

}  // namespace vek_lib::platform
