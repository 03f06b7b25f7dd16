#pragma once
// A meetings state on a temporary folder with its own runtime and HTTP client, and a log of the events.
// The meetings folder sits two levels inside the test's folder (see TempDir::folder).
#include <gtest/gtest.h>

#include <memory>

#include "meetings_support.hpp"
#include "src/meetings/meetings.hpp"
#include "src/runtime/http_client.hpp"
#include "src/runtime/runtime.hpp"

namespace vek_test {

class MeetingsFixture : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path meetings_dir = dir.folder("data/meetings");
    vek_lib::runtime::Runtime rt{2, 1};
    // On the fixture's runtime, as the program's client is on the program's: an answer resumes the pass on
    // the thread that read it, so the pass's runtime must be the one that outlives the client.
    std::shared_ptr<vek_lib::runtime::HttpClient> client =
        vek_lib::runtime::HttpClient::create(
            {vek_lib::runtime::CONNECT_TIMEOUT, vek_lib::runtime::REQUEST_TIMEOUT}, rt.executor())
            .value();
    vek_lib::meetings::Meetings state{meetings_dir, client};
    EventLog log;

    ~MeetingsFixture() override { rt.stop(); }  // a running upload task must end before `state` goes
};

}  // namespace vek_test
