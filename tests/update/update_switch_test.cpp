// The entry in the user's configuration folder that turns the update check off.

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "update/update_settings.h"

namespace plotwell {
namespace {

TEST(UpdateSwitch, anEntryNamedNoUpdateCheckTurnsTheCheckOff) {
    test::TempDir config;
    EXPECT_FALSE(update_check_turned_off(config.path()));
    EXPECT_FALSE(update_check_turned_off(config / "missing"));
    EXPECT_FALSE(update_check_turned_off({}));
    test::write_bytes(config / "no-update-check", ""); // an empty file will do
    EXPECT_TRUE(update_check_turned_off(config.path()));
    std::filesystem::remove(config / "no-update-check");
    std::filesystem::create_directory(config / "no-update-check");
    EXPECT_TRUE(update_check_turned_off(config.path()));
}

} // namespace
} // namespace plotwell
