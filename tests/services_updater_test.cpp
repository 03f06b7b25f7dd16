/*
 * Drives an Updater through check, download and install against a loopback HTTP server, with real
 * minisign keys and tar archives in a temporary folder. A test packs a tree, signs the archive's
 * bytes, publishes both through the manifest and then runs the commands. The rid that check
 * answers ties the later download and install to the update it found. The server's strings are
 * shared with its thread without a lock, which works because requests are synchronous and the
 * strings change only between them. Refusals are judged by the error text and by an install folder
 * that stays as it was.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "services_test_support.hpp"
#include "src/platform/services/updater.hpp"

using namespace vek_lib::platform;
using namespace vek_lib::platform::services;
using namespace services_test;
namespace fs = std::filesystem;

namespace {

// A loopback update server whose manifest and package the test sets.
struct UpdateServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string manifest;
    std::string package;
    UpdateServer() {
        // The handlers capture this and read the strings at request time, so a test can publish
        // something new without restarting the server, but the struct must stay at its address.
        server.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest, "application/json");
        });
        server.Get("/pkg.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/octet-stream");
        });
        // Binding comes before the thread starts, so port is final and url() is usable once the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        // The loop below holds the constructor until the server runs, so neither a request nor the
        // destructor's stop() can come too early.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~UpdateServer() {
        // stop() makes listen_after_bind() return, and only then can join() finish. Destroying a
        // thread that is still joinable would terminate the program.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

// A real HTTP client in the shape Updater expects; it ignores the timeout and the size limit. Only
// a transport failure becomes an error, while an HTTP error status is passed on as a result.
HttpGet loopback_get() {
    return [](const std::string& url, std::chrono::milliseconds,
              std::optional<std::size_t>) -> std::expected<HttpGetResult, std::string> {
        auto rest = url.substr(url.find("//") + 2);
        auto slash = rest.find('/');
        httplib::Client client("http://" + rest.substr(0, slash));
        auto res = client.Get(rest.substr(slash));
        if (!res) return std::unexpected(httplib::to_string(res.error()));
        return HttpGetResult{res->status, res->body};
    };
}

class ServicesUpdater : public ::testing::Test {
  protected:
    void SetUp() override {
        make_key_pair(dir.path, "release");
        // The second pair makes signatures that are well formed but come from a key the updater is
        // not configured with.
        make_key_pair(dir.path, "other");
        fs::create_directories(install / "share");
        write_file(install / "vantle", "#!/bin/sh\necho 0.1.4\n");
        fs::permissions(install / "vantle", fs::perms::owner_all);
        // This file is in no package, so its presence tells whether the old tree is still in
        // place.
        write_file(install / "share" / "old-only", "old");
    }

    // A package tree with `vantle` printing `version`; answers the archive's bytes and signs it.
    std::string make_package(const std::string& version, bool with_program = true) {
        // The folder is named by version and is not emptied first. A package without the program
        // therefore needs a version not packed before in the same test, or the earlier program
        // would be included.
        auto tree = dir.path / ("tree-" + version);
        fs::create_directories(tree / "share");
        if (with_program) {
            write_file(tree / "vantle", "#!/bin/sh\necho " + version + "\n");
            fs::permissions(tree / "vantle", fs::perms::owner_all);
        }
        write_file(tree / "share" / "notes", version);
        auto archive = dir.path / ("pkg-" + version + ".tar.gz");
        // With -C and "." the program lies at the archive's root, as ./vantle, with no folder
        // around it.
        EXPECT_EQ(run("tar -czf '" + archive.string() + "' -C '" + tree.string() + "' ."), 0);
        return read_file(archive);
    }

    std::string signature_of(const std::string& bytes, const std::string& key, bool legacy = false) {
        auto f = dir.path / "to-sign";
        write_file(f, bytes);
        auto sig = sign(dir.path, key, f, legacy);
        // The manifest carries the whole signature file, comment lines included, as one Base64
        // string.
        return base64_encode({reinterpret_cast<const std::uint8_t*>(sig.data()), sig.size()});
    }

    // The version is announced independently of what the package holds, so a test can offer 0.3.0
    // and deliver something else. Call this before check, since the manifest is read at that
    // moment.
    void serve(const std::string& version, const std::string& package, const std::string& signature) {
        server.package = package;
        server.manifest =
            Json{{"version", version},
                 {"notes", "Fixes"},
                 {"pub_date", "2026-12-01T10:00:00Z"},
                 {"platforms",
                  {{"linux-x86_64", {{"url", server.url("/pkg.tar.gz")}, {"signature", signature}}},
                   {"windows-x86_64", {{"url", server.url("/x.exe")}, {"signature", ""}}}}}}
                .dump();
    }

    // Each call gives a fresh Updater that knows no rid, so one test run must keep the same object
    // from check to install. The current version stays "0.1.4" whatever has been installed.
    Updater updater() {
        auto pub = read_file(dir.path / "release.pub");
        return Updater(
            UpdaterSettings{server.url("/latest.json"),
                            base64_encode({reinterpret_cast<const std::uint8_t*>(pub.data()), pub.size()}),
                            "0.1.4", install, "vantle", dir.path / "downloads"},
            loopback_get());
    }

    // Reads the script's text instead of running it, so callers compare or search the text.
    std::string installed_version() { return read_file(install / "vantle"); }

    // Must stay declared before install, whose initialiser uses its path. Being first, it is also
    // destroyed last, after the server has stopped.
    TempDir dir;
    fs::path install = dir.path / "opt" / "vantle";
    UpdateServer server;
};

TEST_F(ServicesUpdater, NewerSignedVersionIsFoundDownloadedAndInstalled) {
    // The second pass installs 0.2.0 over the 0.1.5 tree from the first, so replacing an already
    // updated install is covered too.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "plain signature" : "pre-hashed signature");
        auto version = legacy ? "0.2.0" : "0.1.5";
        auto pkg = make_package(version);
        serve(version, pkg, signature_of(pkg, "release", legacy));
        auto u = updater();
        auto found = u.run("check", {{"timeout", 30000}});
        ASSERT_TRUE(found.has_value()) << found.error();
        ASSERT_TRUE(found->is_object());
        EXPECT_EQ((*found)["version"], version);
        EXPECT_EQ((*found)["currentVersion"], "0.1.4");
        EXPECT_EQ((*found)["body"], "Fixes");
        auto rid = (*found)["rid"];
        // The early install must fail without using up the rid, because the download below goes on
        // with the same one.
        auto refused = u.run("install", {{"rid", rid}});
        ASSERT_FALSE(refused.has_value());  // not downloaded yet
        auto downloaded = u.run("download", {{"rid", rid}});
        ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
        auto installed = u.run("install", {{"rid", rid}});
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_NE(installed_version().find(version), std::string::npos);
        EXPECT_FALSE(fs::exists(install / "share" / "old-only"));  // the whole tree was swapped
        EXPECT_TRUE(fs::status(install / "vantle").permissions() != fs::perms::none);
        // Nothing but the install folder may remain beside it, such as an unpacked tree or a
        // backup of the old one.
        for (auto& e : fs::directory_iterator(install.parent_path()))
            EXPECT_EQ(e.path().filename(), "vantle");
    }
}

TEST_F(ServicesUpdater, OlderOrSameVersionIsNoUpdate) {
    // Build metadata does not count in semantic version order, so 0.1.4+build.2 equals 0.1.4, and
    // the pre-release 0.1.4-rc.9 comes before it.
    for (const char* version : {"0.1.4", "0.1.4+build.2", "0.1.4-rc.9", "0.1.3", "0.0.9"}) {
        auto pkg = make_package("x");
        // The signature is valid, leaving the version as the one reason to offer nothing. That
        // answer is a null value, not an error.
        serve(version, pkg, signature_of(pkg, "release"));
        auto answer = updater().run("check", Json::object());
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_TRUE(answer->is_null()) << version;
    }
}

TEST_F(ServicesUpdater, UnverifiedPackagesAreRefusedAndTheRunningVersionStays) {
    auto good = make_package("0.3.0");
    auto good_sig = signature_of(good, "release");
    auto tampered = good;
    // Flips one bit in the middle and keeps the length, so the size cannot give the change away.
    tampered[tampered.size() / 2] ^= 0x40;
    auto no_program = make_package("0.3.1", false);
    std::string not_archive = "signed, but no archive";
    // The last column is a part of the error text, which shows that the package was refused for
    // the intended reason. The last two cases are signed correctly and must fail on their
    // contents.
    const std::vector<std::tuple<const char*, std::string, std::string, const char*>> cases = {
        {"tampered package", tampered, good_sig, "does not match"},
        {"another key", good, signature_of(good, "other"), "not the configured key"},
        {"missing signature", good, "", "no signature"},
        {"signature not base64", good, "@@@", "Base64"},
        {"no program in package", no_program, signature_of(no_program, "release"), "has no program"},
        {"signed bytes that are no archive", not_archive, signature_of(not_archive, "release"),
         "cannot be unpacked"},
    };
    for (auto& [name, pkg, sig, expected] : cases) {
        SCOPED_TRACE(name);
        serve("0.3.0", pkg, sig);
        auto u = updater();
        auto found = u.run("check", Json::object());
        // Check still succeeds with a missing or malformed signature; the refusal is expected from
        // a later step.
        ASSERT_TRUE(found.has_value() && found->is_object()) << (found ? found->dump() : found.error());
        auto rid = (*found)["rid"];
        auto downloaded = u.run("download", {{"rid", rid}});
        // A failed download is already the outcome, otherwise install must fail; the test accepts
        // a refusal at either step.
        auto outcome = downloaded ? u.run("install", {{"rid", rid}}) : downloaded;
        ASSERT_FALSE(outcome.has_value());
        EXPECT_NE(outcome.error().find(expected), std::string::npos) << outcome.error();
        EXPECT_EQ(installed_version(), "#!/bin/sh\necho 0.1.4\n");
        EXPECT_TRUE(fs::exists(install / "share" / "old-only"));
        for (auto& e : fs::directory_iterator(install.parent_path()))
            EXPECT_EQ(e.path().filename(), "vantle");
    }
}

TEST_F(ServicesUpdater, BadManifestsAreErrors) {
    // Where a version is readable it is 9.0.0, far above 0.1.4, so the manifest cannot pass as a
    // plain "no update" answer, which would count as success.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not json", "<html>"},
        {"no version", R"({"platforms": {}})"},
        {"bad version", R"({"version": "latest", "platforms": {}})"},
        {"no platforms", R"({"version": "9.0.0"})"},
        {"no linux entry",
         R"({"version": "9.0.0", "platforms": {"windows-x86_64": {"url": "u", "signature": "s"}}})"},
        {"url not text",
         R"({"version": "9.0.0", "platforms": {"linux-x86_64": {"url": 1, "signature": "s"}}})"},
        {"nested too deeply",
         R"({"version": "9.0.0", "platforms": {"linux-x86_64": {"url": "u", "signature": "s"}}, "x": )" +
             std::string(60000, '[') + std::string(60000, ']') + "}"},
    };
    for (auto& [name, manifest] : cases) {
        server.manifest = manifest;
        EXPECT_FALSE(updater().run("check", Json::object()).has_value()) << name;
    }
    // These updaters have run no check, so rid 1 refers to nothing and must give an error.
    EXPECT_FALSE(updater().run("download", {{"rid", 1}}).has_value());
    EXPECT_FALSE(updater().run("install", {{"rid", 1}}).has_value());
}

}  // namespace
