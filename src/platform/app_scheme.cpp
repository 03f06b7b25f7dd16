#include "src/platform/app_scheme.hpp"

#include "src/platform/ipc.hpp"

namespace vek_lib::platform {

SchemeResponse app_response(const config::AssetTable& assets, std::string_view uri, std::string_view path,
                            const std::string& page_policy) {
    const config::Asset* asset = on_app_origin(uri) ? assets.find(path) : nullptr;
    if (!asset) return error_response(404, "not found: " + std::string(path));
    auto bytes = config::decompress(*asset);
    if (!bytes) return error_response(500, "cannot read " + std::string(path) + ": " + bytes.error());
    SchemeResponse response{200, std::string(asset->content_type), std::move(*bytes), {}};
    if (config::is_page(*asset)) response.headers.emplace("Content-Security-Policy", page_policy);
    return response;
}

}  // namespace vek_lib::platform
