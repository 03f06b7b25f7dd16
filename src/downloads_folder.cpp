// Where downloads land: the XDG download folder, else ~/Downloads.
#include <glib.h>

#include "src/lib.hpp"

namespace vek_lib {

std::expected<std::filesystem::path, std::string> downloads_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        return std::filesystem::path(dir);
    const char* home = g_get_home_dir();
    if (!home || !*home) return std::unexpected(std::string("unknown path"));
    return std::filesystem::path(home) / "Downloads";
}

}  // namespace vek_lib
