/*
 * Exercises the session's service object: reading dates and values, preparing and choosing
 * folders, styling a grid and writing the log. Most tests run on a fixture that installs the
 * service object in the global session, and they steer it through the fixture's fakes, such as the
 * desktop that supplies the date pattern. The log tests write through the services and read the
 * file back from the fixture's temporary folder. The log path and the text catalog are checked
 * without a session, the path through environment variables alone.
 */
#include "session/support_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "session/failure.h"
#include "session/session.h"
#include "session/text_catalog.h"
#include "session_fakes.h"
#include "test_support/temp_dir.h"

namespace velmora::support {
namespace {

using velmora::testing::readLines;
using velmora::testing::splitTabs;

// The order of the members matters: the fixture's constructor creates the object that the
// reference is then bound to. The reference is valid only as long as the session keeps that same
// object.
class SupportServicesTest : public ::testing::Test {
protected:
    velmora::testing::SessionFixture fixture;
    Services& services = *session::SupportServices;
};

TEST_F(SupportServicesTest, SqlDateLiteralReadsTheHostPattern) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* literal;  // null: refused
    };
    // The pattern fixes the number of digits: "1.3.2005" is refused under dd.mm.yyyy but read
    // under d.m.yyyy. The literal puts the month first whatever the pattern, so 01.03.2005 becomes
    // #03/01/2005#. The day must exist, hence 29.02. passes in 2004 and fails in 2005, and text
    // left over after the date is refused.
    const Case cases[] = {
        {"dd.mm.yyyy", "01.03.2005", "#03/01/2005#"}, {"dd.mm.yyyy", "1.3.2005", nullptr},
        {"dd.mm.yyyy", "29.02.2004", "#02/29/2004#"}, {"dd.mm.yyyy", "29.02.2005", nullptr},
        {"dd.mm.yyyy", "31.12.2004x", nullptr},       {"dd.mm.yyyy", "", nullptr},
        {"mm/dd/yyyy", "12/31/2004", "#12/31/2004#"}, {"d.m.yyyy", "1.3.2005", "#03/01/2005#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        // The services get the pattern from the desktop fake, so it has to be set before the call.
        fixture.desktop->translate.pattern = c.pattern;
        if (c.literal) {
            EXPECT_EQ(services.SqlDateLiteral(c.text), c.literal);
        } else {
            EXPECT_THROW(services.SqlDateLiteral(c.text), Failure);
        }
    }
}

TEST_F(SupportServicesTest, ValueConversions) {
    struct Case {
        const char* name;
        Value value;
        bool fails;
        int32_t asLong;
        double asDouble;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and the text "7,5" is read as
    // 7.5 and gives 8. Text may have blanks around the number and a comma or a point as decimal
    // sign, but the whole of it must be a number, so "12abc" fails. Null counts as 0 while empty
    // text is an error, and true is -1.
    const Case cases[] = {
        {"null", Value(), false, 0, 0.0},
        {"integer", Value(int64_t{42}), false, 42, 42.0},
        {"half_to_even_down", Value(2.5), false, 2, 2.5},
        {"half_to_even_up", Value(3.5), false, 4, 3.5},
        {"numeric_text", Value(" 12.25 "), false, 12, 12.25},
        {"comma_text", Value("7,5"), false, 8, 7.5},
        {"true", Value(true), false, -1, -1.0},
        {"empty_text", Value(""), true, 0, 0.0},
        {"word", Value("abc"), true, 0, 0.0},
        {"number_then_word", Value("12abc"), true, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = c.value;
        if (c.fails) {
            EXPECT_THROW(services.ValueToLong(v), Failure);
            EXPECT_THROW(services.ValueToDouble(v), Failure);
        } else {
            EXPECT_EQ(services.ValueToLong(v), c.asLong);
            EXPECT_DOUBLE_EQ(services.ValueToDouble(v), c.asDouble);
        }
    }
    // 5e9 lies above 2147483647, the largest 32-bit value, and must fail instead of wrapping
    // round.
    Value tooBig(5e9);
    EXPECT_THROW(services.ValueToLong(tooBig), Failure);
    EXPECT_EQ(services.ValueToText(Value()), "");
    EXPECT_EQ(services.ValueToText(Value(int64_t{-3})), "-3");
}

TEST_F(SupportServicesTest, PrepareDirectoryNormalisesTheText) {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/";
    // Trailing slashes go, except that the root stays "/". A leading "~" becomes the home folder,
    // and a relative path is passed through without being made absolute.
    EXPECT_EQ(services.PrepareDirectory("/tmp/export//"), "/tmp/export");
    EXPECT_EQ(services.PrepareDirectory("/"), "/");
    EXPECT_EQ(services.PrepareDirectory("~/Export"), home + "/Export");
    EXPECT_EQ(services.PrepareDirectory("relativ/ordner"), "relativ/ordner");
}

TEST_F(SupportServicesTest, ChooseDirectoryGoesThroughTheInstalledChooser) {
    int32_t options = 0;
    // With no chooser installed the answer is empty text, the same as no folder chosen.
    EXPECT_EQ(services.ChooseDirectory({}, "Wählen Sie:", options), "");
    // The start value "vorher" makes the later check for empty text meaningful: it can only pass
    // if the chooser was really called with an empty start folder.
    std::string seenPrompt, seenStart = "vorher";
    services.setDirectoryChooser(
        [&](hostapi::WindowRef, const std::string& prompt, const std::string& start) {
            seenPrompt = prompt;
            seenStart = start;
            return std::string("/srv/export");
        });
    EXPECT_EQ(services.ChooseDirectory({}, "Wählen Sie:", options), "/srv/export");
    EXPECT_EQ(seenPrompt, "Wählen Sie:");
    EXPECT_EQ(seenStart, "");
    services.ChooseDirectory({}, "Wählen Sie:", options, "/srv/alt");
    EXPECT_EQ(seenStart, "/srv/alt");
}

TEST_F(SupportServicesTest, GridLookStylesTheControl) {
    struct Grid : GridLookTarget {
        int applied = 0;
        void applyLook(const GridLookSettings& look) override {
            // One call with a bold header gives exactly 1. A second call or a header that is not
            // bold gives another sum, so a single number checks both.
            applied += look.boldHeader ? 1 : 100;
        }
    } grid;
    services.GridLook(grid);
    EXPECT_EQ(grid.applied, 1);
}

// A record is one line of 13 fields separated by tabs. The tab and the line break inside the
// message must therefore be written as the two characters \t and \n, or the message would split
// into further fields and lines. Passwords are masked in both spellings, after "password=" and
// between the user and the "@" of a connection address, while the text around them stays readable.
TEST_F(SupportServicesTest, LogRecordsAreOneLinePrivateAndWithoutPasswords) {
    std::shared_ptr<hostapi::Database> db = fixture.database;
    services.WriteErrorLog(db, 1, 3, "anna", 2, 1, 0, 4, 49, 5,
                           "Verbindung host=db password=geheim user=x\tfehlgeschlagen\nZeile 2");
    services.WriteTrace(db, 7, 3, "anna", 2, 7, 3, 21, 49, 5, "AddrAuswahl",
                        "postgresql://velmora:streng@db/firma", 0, "Beispiel GmbH");
    // The handle goes into the calls as a variable, so this checks that they leave it pointing at
    // the same database.
    EXPECT_EQ(db, fixture.database);

    struct stat info {};
    ASSERT_EQ(::stat(fixture.logFile.c_str(), &info), 0);
    // Only the owner may read and write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto lines = readLines(fixture.logFile);
    // An ASSERT, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("geheim"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].find("streng"), std::string::npos) << lines[1];
    const auto fields = splitTabs(lines[0]);
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[12], "Verbindung host=db password=*** user=x\\tfehlgeschlagen\\nZeile 2");
    EXPECT_EQ(splitTabs(lines[1])[12], "postgresql://velmora:***@db/firma");
}

// The log's name is taken beforehand by a symbolic link or a named pipe. A writer that followed
// the link would change a foreign file, and a plain blocking open of a pipe without a reader would
// hang. In both cases the call must fail with a message that names the log file.
TEST_F(SupportServicesTest, ALogThatIsNoRegularFileIsRefusedNeverFollowedOrWaitedFor) {
    namespace fs = std::filesystem;
    const fs::path outside = fixture.logFile.parent_path() / "fremd.txt";
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"link", [&] { fs::create_symlink(outside, fixture.logFile); }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(fixture.logFile.c_str(), 0600), 0); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Each case starts afresh: the folder exists, the log name is free and the foreign file
        // has its known content.
        fs::create_directories(fixture.logFile.parent_path());
        fs::remove(fixture.logFile);
        std::ofstream(outside) << "fremd\n";
        make();
        std::shared_ptr<hostapi::Database> db = fixture.database;
        try {
            services.WriteErrorLog(db, 1, 3, "anna", 2, 1, 0, 4, 49, 5, "Text");
            FAIL() << "written";
        } catch (const Failure& e) {
            EXPECT_NE(e.description().find(fixture.logFile.string()), std::string::npos)
                << e.description();
        }
        EXPECT_EQ(velmora::testing::fileContent(outside), "fremd\n");
        fs::remove(fixture.logFile);
    }
}

// VELMORA_LOG_FILE is taken as the whole path and wins. Without it the path is built below
// XDG_STATE_HOME, so "/state" gives "/state/velmora/plugin.log".
TEST(LogFilePathTest, FollowsTheEnvironment) {
    ::setenv("VELMORA_LOG_FILE", "/x/y.log", 1);
    EXPECT_EQ(Services::logFilePath(), "/x/y.log");
    ::unsetenv("VELMORA_LOG_FILE");
    ::setenv("XDG_STATE_HOME", "/state", 1);
    EXPECT_EQ(Services::logFilePath(), "/state/velmora/plugin.log");
    ::unsetenv("XDG_STATE_HOME");
}

TEST(TextCatalogTest, GermanTextsOfTheAddressDialogAndDefaults) {
    Catalog catalog;
    catalog.SetLanguage(49);
    const std::pair<int32_t, const char*> texts[] = {
        {7797, "AddrId"},
        {7798, "Suchfeld"},
        {7799, "Name"},
        {7800, "Vorname"},
        {7801, "Plz"},
        {7802, "Ort"},
        {7803, "Strasse"},
        {7804, "Abbruch"},
        {7805, "OK"},
        {7806, "Ansprechpartner von"},
        {7807, "Ansprechpartnerliste"},
        {11483, "ContactID"},
    };
    // The default "?" differs from all the expected texts, so a number missing from the catalog
    // shows up as a failure.
    for (const auto& [number, text] : texts)
        EXPECT_EQ(catalog.Translate(number, "?"), text) << number;
    // A number without an entry returns the caller's default.
    EXPECT_EQ(catalog.Translate(1, "Vorgabe"), "Vorgabe");
    catalog.SetLanguage(44);
    EXPECT_EQ(catalog.Translate(7805, "OK"), "OK");
}

}  // namespace
}  // namespace velmora::support
