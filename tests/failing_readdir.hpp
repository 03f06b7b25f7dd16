#pragma once
// A listing that fails part-way, as some network and FUSE file systems make one: a test program that
// links failing_readdir.cpp has its readdir(3) fail once, for one folder, after a given number of entries.
#include <filesystem>

namespace vek_test {

// The next listing of `folder` fails (EIO) once, after `entries` entries; later reads go on as usual.
void fail_one_read_of(const std::filesystem::path& folder, int entries);

// Whether the armed failure has happened.
bool read_failure_happened();

}  // namespace vek_test
