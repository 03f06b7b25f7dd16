#pragma once
// The "app" scheme's answers: the embedded web client's files on app://localhost, pages with the
// content security policy. Portable: the back end only forwards the request's address and path.
#include <string>
#include <string_view>

#include "config/asset_table.hpp"
#include "src/platform/scheme_response.hpp"

namespace vek_lib::platform {

// The file at `path` of the table when `uri` is on the app origin; 404 otherwise, 500 when it cannot be
// read. A page carries `page_policy` as its Content-Security-Policy header.
SchemeResponse app_response(const config::AssetTable& assets, std::string_view uri, std::string_view path,
                            const std::string& page_policy);

}  // namespace vek_lib::platform
