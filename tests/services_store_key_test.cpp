// Without any Secret Service the store key lives in a key file of the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "services_session.hpp"
#include "src/platform/services/store_key.hpp"

using namespace vek_lib::platform::services;
using namespace services_test;

namespace {

TEST(ServicesStoreKey, FallsBackToAKeyFileReadableByTheUserAlone) {
    PrivateSession session(false);  // no bus at all
    auto file = default_store_key_file("fallback.test");
    EXPECT_EQ(file, session.root.path / "config" / "fallback.test" / "store.key");
    auto first = load_store_key("fallback.test", file);
    ASSERT_TRUE(first.has_value()) << first.error();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    auto second = load_store_key("fallback.test", file);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(*first, *second);

    ::chmod(file.c_str(), 0644);  // loosened by someone: made private again when read
    ASSERT_TRUE(load_store_key("fallback.test", file).has_value());
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    write_file(file, "not a key\n");
    EXPECT_FALSE(load_store_key("fallback.test", file).has_value());
}

}  // namespace
