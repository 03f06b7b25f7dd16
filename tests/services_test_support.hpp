#pragma once
// Helpers of the services tests: temporary folders, files and running the minisign tool.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.hpp"

namespace services_test {

using vek_test::TempDir;

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Paths below are made by the test itself (no outside input), so a shell line is fine here.
inline int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A minisign key pair without a password in dir: dir/<name>.pub and dir/<name>.key.
inline void make_key_pair(const std::filesystem::path& dir, const std::string& name) {
    auto base = (dir / name).string();
    if (run("minisign -G -W -f -p '" + base + ".pub' -s '" + base + ".key'") != 0) std::abort();
}

// Signs file with the key; legacy = the plain (not pre-hashed) form. Answers the signature file's text.
inline std::string sign(const std::filesystem::path& dir, const std::string& key,
                        const std::filesystem::path& file, bool legacy,
                        const std::string& trusted_comment = "vantle test") {
    auto sig = file.string() + ".minisig";
    std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (dir / key).string() +
                      ".key' -m '" + file.string() + "' -x '" + sig + "' -t '" + trusted_comment + "'";
    if (run(cmd) != 0) std::abort();
    return read_file(sig);
}

}  // namespace services_test
