// The "x-filename" header of a download as the page sends it, and the name it is saved under.
#include <filesystem>

#include "fuzz_support.hpp"
#include "src/downloads.hpp"
#include "src/text/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vek_lib;

// A saved name is one plain component of the Downloads folder, whatever was asked for.
void check_saved_name(const std::string& name) {
    vek_fuzz::require(!name.empty(), "the name is not empty");
    vek_fuzz::require(name.find('/') == std::string::npos, "the name holds no /");
    vek_fuzz::require(name.find('\0') == std::string::npos, "the name holds no NUL");
    vek_fuzz::require(name != "." && name != "..", "the name is not . or ..");
    vek_fuzz::require(text::is_valid_utf8(name), "the name is text");
    const fs::path folder = "/home/user/Downloads";
    const fs::path path = (folder / name).lexically_normal();
    vek_fuzz::require(path.parent_path() == folder, "the file stays in the folder");
    vek_fuzz::require(path.filename() == name, "the file is the name itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vek_fuzz::text_of(data, size);
    // As the header value.
    const std::string wanted = downloads::wanted_name(input);
    vek_fuzz::require(wanted.empty() || text::is_valid_utf8(wanted), "a decoded name is text");
    const std::string cleaned = downloads::clean_name(wanted);
    check_saved_name(cleaned);
    for (int i : {2, 10, downloads::MAX_NAME_ATTEMPTS})
        check_saved_name(downloads::candidate_name(cleaned, i));
    // As the decoded name itself, when it is text.
    if (text::is_valid_utf8(input)) check_saved_name(downloads::clean_name(input));
    return 0;
}
