// The store file, as a damaged disk or another program may leave it.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz_support.hpp"
#include "src/platform/services/store_file.hpp"

namespace {

namespace fs = std::filesystem;

// One folder of this process's own, made on first use and left in the system's temporary folder.
const fs::path& store_path() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "vantle-store-fuzz-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data())) / "session.json";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek_lib::platform::services;
    StoreKey key{};
    key.fill(7);  // the seeds' sealed values are sealed with it
    {
        std::ofstream out(store_path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto contents = read_store_file(store_path());
    if (!contents) return 0;
    open_sealed_values(*contents, key);
    vek_fuzz::require(
        contents->values.is_object() && contents->unopened.is_object() && contents->sealed.empty(),
        "the contents are maps, every sealed value opened or kept unopened");
    for (auto& [name, value] : contents->values.items()) {
        auto sealed = seal_store_value(value, key);
        auto opened = open_store_value(sealed, key);
        vek_fuzz::require(opened && *opened == value, "a value comes back as it was sealed");
    }
    return 0;
}
