#pragma once
// The temporary folder of one test, removed with everything in it when the test ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vek_test {

struct TempDir {
    std::filesystem::path path;

    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantle-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Creates `relative` inside the folder and answers its path. Code under test that deletes folders
    // works two levels down ("data/meetings"), so that a path climbing out of its folder by mistake
    // still lands inside this one, never in the machine's temporary folder.
    std::filesystem::path folder(const std::filesystem::path& relative) const {
        std::filesystem::create_directories(path / relative);
        return path / relative;
    }
};

}  // namespace vek_test
