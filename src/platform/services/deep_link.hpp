#pragma once
// The deep-link service: the program's URL schemes registered for the current user (a desktop entry made
// the default handler), the link the program was started with, and links that later starts hand over.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/app.hpp"

namespace vek_lib::platform::services {

inline constexpr std::string_view NEW_URL_EVENT = "deep-link://new-url";

// Managed state of the service, present once it has started.
struct DeepLinks {
    explicit DeepLinks(std::vector<std::string> configured) : schemes(std::move(configured)) {}
    const std::vector<std::string> schemes;  // {"vantle"}

    std::optional<std::string> current() const;
    void set_current(std::string url);

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> current_;
};

// The scheme of an absolute URL ("VanTle://x" -> "vantle"), or nullopt when the text is none.
std::optional<std::string> url_scheme(std::string_view text);

// The link of a command line: exactly one argument after the program path, a URL of one of `schemes`.
std::optional<std::string> link_of_arguments(const std::vector<std::string>& args,
                                             const std::vector<std::string>& schemes);

// Where the registration lives: "$XDG_DATA_HOME/applications/<identifier>.desktop" and
// "$XDG_CONFIG_HOME/mimeapps.list".
struct RegistrationPlaces {
    std::filesystem::path applications_dir;
    std::filesystem::path mimeapps_list;
};
RegistrationPlaces user_registration_places();

// Writes the desktop entry that starts `program` with the link, then makes it the default handler of each
// scheme in turn; stops with an error at the first scheme that fails. Other entries of the user's
// mimeapps.list are kept; one that does not parse is left alone and answered with an error.
std::expected<void, std::string> register_schemes(const RegistrationPlaces& places,
                                                  std::string_view identifier, std::string_view product_name,
                                                  const std::vector<std::string>& schemes,
                                                  const std::filesystem::path& program);

Service deep_link_service();
void register_deep_link_service(Builder& builder);

// nullptr when the service is not registered (or has not started).
std::shared_ptr<DeepLinks> find_deep_links(const AppHandle& app);

// A later start's arguments: a single link of our schemes becomes current and is sent as
// NEW_URL_EVENT with the JSON array of that URL; anything else is ignored.
void handle_arguments(const AppHandle& app, DeepLinks& links, const std::vector<std::string>& args);

// Calls `listener` with the URLs of each NEW_URL_EVENT whose payload is an array of absolute URLs.
std::uint64_t on_open_url(const AppHandle& app,
                          std::function<void(const std::vector<std::string>&)> listener);

// Registers every configured scheme for the current user, for the running program.
std::expected<void, std::string> register_all(const AppHandle& app, const DeepLinks& links);

}  // namespace vek_lib::platform::services
