/*
 * Drives the store through StoreRegistry::run, with JSON arguments as a caller would send them,
 * and checks both the answers and the files left on disk. A load answers a rid that the later get,
 * set, delete and save calls must carry. Values are held in memory and sealed when saved, with a
 * key from the source given to the registry. A second registry over the same folder plays the part
 * of a restarted program.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include "services_test_support.hpp"
#include "src/platform/services/store.hpp"

using namespace vek_lib::platform;
using namespace vek_lib::platform::services;
using namespace services_test;

namespace {

// Equal fills give equal keys, so tests can reopen a store with the same key or pick a different
// one by number.
StoreKey key_of(std::uint8_t fill) {
    StoreKey k;
    k.fill(fill);
    return k;
}

// The key is captured by value, so the source stays valid after the argument is gone.
StoreKeySource fixed(StoreKey k) {
    return [k] { return std::expected<StoreKey, std::string>(k); };
}

// Also used as a bare statement to check that a call succeeded. On an error it records the failure
// and returns the text "failed", so the test continues with a value that matches no expected
// answer.
Json ok(const Answer& a) {
    EXPECT_TRUE(a.has_value()) << a.error();
    return a.value_or(Json("failed"));
}

// A distinctive text, so that searching files and error messages for it reveals a leak.
const char* token = "tok-secret-4f2a9c";
// With autoSave off, a set stays in memory until save is called; several tests rely on that to
// tell the two steps apart.
const Json session_load = {{"path", "session.json"},
                           {"options", {{"autoSave", false}, {"defaults", Json::object()}}}};

// The first registry is gone before the file is read, so the value found later must have come from
// disk.
TEST(ServicesStore, TokenIsSealedOnDiskAndReadBackAfterRestart) {
    TempDir dir;
    {
        StoreRegistry stores(dir.path, fixed(key_of(7)));
        auto rid = ok(stores.run("load", session_load));
        EXPECT_EQ(ok(stores.run("load", session_load)), rid);  // same path, same store
        // A get answers a pair of value and presence, so a missing key is [null, false] and
        // differs from a stored null.
        EXPECT_EQ(ok(stores.run("get", {{"rid", rid}, {"key", "session_token"}})),
                  Json::array({nullptr, false}));
        ok(stores.run("set", {{"rid", rid}, {"key", "session_token"}, {"value", token}}));
        EXPECT_FALSE(std::filesystem::exists(dir.path / "session.json"));  // nothing durable before save
        ok(stores.run("save", {{"rid", rid}}));
    }
    auto on_disk = read_file(dir.path / "session.json");
    EXPECT_EQ(on_disk.find(token), std::string::npos) << on_disk;
    EXPECT_NE(on_disk.find(sealed_value_prefix), std::string::npos);
    // Compares the whole permission set, so read or write for group or others fails the test, as
    // would a missing owner right.
    EXPECT_EQ(std::filesystem::status(dir.path / "session.json").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename(), "session.json");  // no temporary file left behind

    StoreRegistry restarted(dir.path, fixed(key_of(7)));
    auto rid = ok(restarted.run("load", session_load));
    EXPECT_EQ(ok(restarted.run("get", {{"rid", rid}, {"key", "session_token"}})), Json::array({token, true}));
    EXPECT_EQ(ok(restarted.run("delete", {{"rid", rid}, {"key", "session_token"}})), true);
    // The second delete finds nothing and answers false, which is not an error.
    EXPECT_EQ(ok(restarted.run("delete", {{"rid", rid}, {"key", "session_token"}})), false);
    ok(restarted.run("save", {{"rid", rid}}));
    // Removing the last key leaves an empty object in the file; the file itself stays.
    EXPECT_EQ(read_file(dir.path / "session.json"), "{}");
}

TEST(ServicesStore, PlainValueIsReadThenSealedAtNextSave) {
    TempDir dir;
    // Writes the file by hand with unsealed values, including an array, to show that values other
    // than text survive sealing.
    write_file(dir.path / "session.json",
               std::string(R"({"session_token": ")") + token + R"(", "n": [1, 2]})");
    StoreRegistry stores(dir.path, fixed(key_of(1)));
    auto rid = ok(stores.run("load", session_load));
    EXPECT_EQ(ok(stores.run("get", {{"rid", rid}, {"key", "session_token"}})), Json::array({token, true}));
    // No set comes before this save, so saving alone must replace the plain token.
    ok(stores.run("save", {{"rid", rid}}));
    auto on_disk = read_file(dir.path / "session.json");
    EXPECT_EQ(on_disk.find(token), std::string::npos) << on_disk;
    StoreRegistry again(dir.path, fixed(key_of(1)));
    rid = ok(again.run("load", session_load));
    EXPECT_EQ(ok(again.run("get", {{"rid", rid}, {"key", "n"}})), Json::array({Json::array({1, 2}), true}));
}

TEST(ServicesStore, ValueSealedUnderAnotherKeyIsKeptButNotShown) {
    TempDir dir;
    // Sealed under key 9, while the registry below works with key 1.
    write_file(dir.path / "s.json", Json{{"old", seal_store_value("x", key_of(9))}}.dump());
    StoreRegistry stores(dir.path, fixed(key_of(1)));
    auto rid = ok(stores.run("load", {{"path", "s.json"}}));
    // A value that can't be opened is answered like a missing one, not as an error.
    EXPECT_EQ(ok(stores.run("get", {{"rid", rid}, {"key", "old"}})), Json::array({nullptr, false}));
    ok(stores.run("set", {{"rid", rid}, {"key", "new"}, {"value", 5}}));
    ok(stores.run("save", {{"rid", rid}}));
    auto doc = Json::parse(read_file(dir.path / "s.json"));
    // Still opens with key 9, so the save neither dropped the value nor sealed it again under key
    // 1.
    EXPECT_TRUE(open_store_value(doc["old"].get<std::string>(), key_of(9)).has_value());
    EXPECT_EQ(open_store_value(doc["new"].get<std::string>(), key_of(1)).value(), 5);
}

TEST(ServicesStore, DefaultsFillMissingKeysAndAutoSaveWrites) {
    TempDir dir;
    StoreRegistry stores(dir.path, fixed(key_of(2)));
    // The folder "sub" does not exist yet; the file can be read back later only if the write
    // creates it.
    auto rid = ok(stores.run("load", {{"path", "sub/prefs.json"},
                                      {"options", {{"autoSave", true}, {"defaults", {{"theme", "dark"}}}}}}));
    EXPECT_EQ(ok(stores.run("get", {{"rid", rid}, {"key", "theme"}})), Json::array({"dark", true}));
    ok(stores.run("set", {{"rid", rid}, {"key", "theme"}, {"value", "light"}}));
    // The first registry is still alive and save was not called, so "light" can only have reached
    // the disk through the set.
    StoreRegistry again(dir.path, fixed(key_of(2)));
    rid =
        ok(again.run("load", {{"path", "sub/prefs.json"}, {"options", {{"defaults", {{"theme", "dark"}}}}}}));
    // The stored value wins over the default of the same name.
    EXPECT_EQ(ok(again.run("get", {{"rid", rid}, {"key", "theme"}})), Json::array({"light", true}));
}

TEST(ServicesStore, BadRequestsAnswerErrorsAndLoseNothing) {
    TempDir dir;
    // The text breaks off after the token, so an error message that quoted the file would show it
    // and fail the check below.
    std::string broken = std::string(R"({"session_token": ")") + token + "\", ";
    write_file(dir.path / "broken.json", broken);
    // Well-formed, but nested past what the program handles safely.
    const std::string deep = R"({"a":)" + std::string(55000, '[') + std::string(55000, ']') + "}";
    write_file(dir.path / "deep.json", deep);
    StoreRegistry stores(dir.path, fixed(key_of(3)));
    // The inner parent case enters "a" but climbs two levels, ending outside the store folder
    // although it starts inside.
    const std::vector<std::pair<const char*, Json>> loads = {
        {"absolute path", {{"path", "/etc/passwd"}}},
        {"parent folder", {{"path", "../x.json"}}},
        {"inner parent", {{"path", "a/../../x.json"}}},
        {"empty path", {{"path", ""}}},
        {"no path", Json::object()},
        {"path not text", {{"path", 3}}},
        {"broken file", {{"path", "broken.json"}}},
        {"file nested too deeply", {{"path", "deep.json"}}},
    };
    for (auto& [name, args] : loads) {
        auto answer = stores.run("load", args);
        ASSERT_FALSE(answer.has_value()) << name;
        EXPECT_EQ(answer.error().find(token), std::string::npos) << answer.error();
    }
    // A refused load must leave the file byte for byte as it was, so that its content can still be
    // recovered.
    EXPECT_EQ(read_file(dir.path / "broken.json"), broken);
    EXPECT_EQ(read_file(dir.path / "deep.json"), deep);
    // The loads above all failed, so 99 belongs to no open store; the save names no store at all.
    EXPECT_FALSE(stores.run("get", {{"rid", 99}, {"key", "k"}}).has_value());
    EXPECT_FALSE(stores.run("save", Json::object()).has_value());

    // A file of zero bytes counts as an empty store, unlike the broken one above.
    write_file(dir.path / "empty.json", "");
    auto empty = stores.run("load", {{"path", "empty.json"}});
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(ok(stores.run("get", {{"rid", *empty}, {"key", "k"}})), Json::array({nullptr, false}));

    // Without a key, what needs none still works; reading a sealed value or sealing one answers the error.
    write_file(dir.path / "sealed.json", Json{{"session_token", seal_store_value(token, key_of(3))}}.dump());
    StoreRegistry no_key(dir.path,
                         [] { return std::expected<StoreKey, std::string>(std::unexpected("locked")); });
    auto sealed = ok(no_key.run("load", {{"path", "sealed.json"}}));
    auto got = no_key.run("get", {{"rid", sealed}, {"key", "session_token"}});
    ASSERT_FALSE(got.has_value());
    // The key source's own error text must reach the caller.
    EXPECT_NE(got.error().find("locked"), std::string::npos) << got.error();
    auto unsealed = ok(no_key.run("load", session_load));
    // Setting works without a key because sealing waits for the save, which then fails and leaves
    // no file.
    ok(no_key.run("set", {{"rid", unsealed}, {"key", "session_token"}, {"value", token}}));
    EXPECT_FALSE(no_key.run("save", {{"rid", unsealed}}).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir.path / "session.json"));
}

// The key may sit behind a keyring prompt: it is asked for when a value is first sealed or a sealed value
// first read, and for nothing else.
TEST(ServicesStore, KeyIsAskedForOnlyToSealOrToReadASealedValue) {
    TempDir dir;
    int asked = 0;
    // Counts through a reference, so the counter has to outlive both registries that use this
    // source.
    auto counting = [&asked] {
        ++asked;
        return std::expected<StoreKey, std::string>(key_of(4));
    };
    {
        StoreRegistry stores(dir.path, counting);
        auto rid = ok(stores.run("load", session_load));  // no file: no stored session
        EXPECT_EQ(ok(stores.run("get", {{"rid", rid}, {"key", "session_token"}})),
                  Json::array({nullptr, false}));
        EXPECT_EQ(ok(stores.run("delete", {{"rid", rid}, {"key", "session_token"}})), false);
        ok(stores.run("save", {{"rid", rid}}));  // nothing to seal
        EXPECT_EQ(asked, 0);
        ok(stores.run("set", {{"rid", rid}, {"key", "session_token"}, {"value", token}}));
        // The set only changes memory; the count rises to 1 at the save, where the token is
        // sealed.
        EXPECT_EQ(asked, 0);
        ok(stores.run("save", {{"rid", rid}}));
        EXPECT_EQ(asked, 1);
    }

    // One value needs no key, one opens with key 4, and one is sealed under key 8, which this
    // source doesn't give.
    write_file(dir.path / "mixed.json", Json{{"plain", 1},
                                             {"secret", seal_store_value("s", key_of(4))},
                                             {"other", seal_store_value("o", key_of(8))}}
                                            .dump());
    // A new registry has to ask for itself, so the count goes from 1 to 2 at its first sealed
    // read.
    StoreRegistry stores(dir.path, counting);
    auto session = ok(stores.run("load", session_load));
    auto mixed = ok(stores.run("load", {{"path", "mixed.json"}, {"options", {{"defaults", {{"d", true}}}}}}));
    EXPECT_EQ(ok(stores.run("get", {{"rid", mixed}, {"key", "plain"}})), Json::array({1, true}));
    EXPECT_EQ(ok(stores.run("get", {{"rid", mixed}, {"key", "d"}})), Json::array({true, true}));
    EXPECT_EQ(ok(stores.run("get", {{"rid", mixed}, {"key", "missing"}})), Json::array({nullptr, false}));
    // Loading a file that contains sealed values, and reading its plain, default and missing keys,
    // has not asked for the key.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ok(stores.run("get", {{"rid", mixed}, {"key", "secret"}})), Json::array({"s", true}));
    EXPECT_EQ(asked, 2);
    // This is another store of the same registry, and it opens its value with the key already
    // fetched.
    EXPECT_EQ(ok(stores.run("get", {{"rid", session}, {"key", "session_token"}})),
              Json::array({token, true}));
    // Failing to open a value must not lead to a second request for the key.
    EXPECT_EQ(ok(stores.run("get", {{"rid", mixed}, {"key", "other"}})), Json::array({nullptr, false}));
    EXPECT_EQ(asked, 2);  // asked once per run
}

// A save that seals nothing keeps the sealed values it never opened as they were.
TEST(ServicesStore, SealedValuesNeverReadAreWrittenBackAsFound) {
    TempDir dir;
    const std::string sealed = seal_store_value("kept", key_of(5));
    write_file(dir.path / "s.json",
               Json{{"kept", sealed}, {"gone", seal_store_value("g", key_of(5))}}.dump());
    // This source can only fail, so a step that needed the key would answer an error.
    StoreRegistry stores(dir.path,
                         [] { return std::expected<StoreKey, std::string>(std::unexpected("none")); });
    // The default has the same name as a sealed value; it must not replace that value just because
    // it hasn't been opened.
    auto rid =
        ok(stores.run("load", {{"path", "s.json"}, {"options", {{"defaults", {{"kept", "default"}}}}}}));
    // Reports that the key was present without opening its value.
    EXPECT_EQ(ok(stores.run("delete", {{"rid", rid}, {"key", "gone"}})), true);
    ok(stores.run("save", {{"rid", rid}}));
    // Compares the exact sealed text and the whole document, so the deleted key must be gone and
    // the default must not appear. The extra parentheses keep the comma in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(Json::parse(read_file(dir.path / "s.json")), (Json{{"kept", sealed}}));
}

}  // namespace
