// System error texts are German whatever locale the process runs in: the tests run with the C
// locale, as a scheduled job does.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "session/system_error.h"
#include "test_support/temp_dir.h"

namespace velmora::session {
namespace {

TEST(SystemErrorText, GermanForNumbersAndErrorCodes) {
    EXPECT_EQ(systemErrorText(EACCES), "Keine Berechtigung");
    EXPECT_EQ(systemErrorText(ENOSPC), "Auf dem Gerät ist kein Speicherplatz mehr verfügbar");

    velmora::testing::TempDir dir;
    std::ofstream(dir.path() / "datei") << "x";
    std::error_code ec;
    std::filesystem::create_directories(dir.path() / "datei" / "ordner", ec);
    ASSERT_TRUE(ec);
    EXPECT_EQ(systemErrorText(ec), "Ist kein Verzeichnis");
    EXPECT_EQ(systemErrorText(std::make_error_code(std::errc::no_such_file_or_directory)),
              "Datei oder Verzeichnis nicht gefunden");
}

}  // namespace
}  // namespace velmora::session
