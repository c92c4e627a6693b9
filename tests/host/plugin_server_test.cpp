/*
 * Exercises the host's side of the plug-in interface without loading a plug-in. Configuration text
 * goes through loadHostConfig into a HostConfig, and a PluginServer built from such a structure
 * answers numbered infos, objects and actions. The desktop tests cover rounding, formatting texts,
 * the input lock and the popup menu; the error box and the image list are tested alone. Each test
 * builds its own objects, so the tests need no order among themselves.
 */
#include "host/plugin_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "host/host_config.h"
#include "host/settings_store.h"
#include "host/translate.h"
#include "host_test_support.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

std::string info(PluginServer& server, int32_t id, bool* known = nullptr) {
    // A text that no answer may leave behind: even an unknown id such as 99 must overwrite it with
    // the empty string.
    std::string value = "vorher";
    int32_t pluginId = 1;
    const bool result = server.GetInfo(id, value, pluginId);
    if (known) *known = result;
    return value;
}

TEST(HostConfigTest, DefaultsAndTheConfigurationFile) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    // XDG_DATA_HOME must be set before this call, since the default database path is built from
    // it. A file that does not exist is no error and gives the defaults.
    const HostConfig defaults = loadHostConfig(dir.path() / "fehlt.conf");
    EXPECT_EQ(defaults.companyId, 1);
    EXPECT_FALSE(defaults.companyName.empty());
    EXPECT_EQ(defaults.settingsScope, 1);
    EXPECT_EQ(defaults.language, 49);
    EXPECT_FALSE(defaults.errorLog);
    EXPECT_FALSE(defaults.trace);
    EXPECT_EQ(defaults.database,
              "sqlite:" + (dir.path() / "data" / "velmora" / "demo.sqlite").string());

    // Covers a comment line, blanks around the equals sign, UTF-8 in a value, two spellings of yes
    // and an empty line. The database value has equals signs of its own, so a line must be split
    // at its first one.
    testing::writeFile(
        dir.path() / "host.conf",
        "# Testfirma\ncompany_id = 7\ncompany_name=Müller & Söhne KG\nsettings_scope=3\n"
        "language=44\nerror_log=1\ntrace=ja\ndatabase=postgresql:host=/tmp dbname=firma\n\n");
    const HostConfig config = loadHostConfig(dir.path() / "host.conf");
    EXPECT_EQ(config.companyId, 7);
    EXPECT_EQ(config.companyName, "Müller & Söhne KG");
    EXPECT_EQ(config.settingsScope, 3);
    EXPECT_EQ(config.language, 44);
    EXPECT_TRUE(config.errorLog);
    EXPECT_TRUE(config.trace);
    EXPECT_EQ(config.database, "postgresql:host=/tmp dbname=firma");
    ::unsetenv("XDG_DATA_HOME");

    // In turn: not a number, an unknown key, neither yes nor no, no equals sign, then an empty and
    // a blank value. Each text is a single line, hence "Zeile 1" below.
    for (const char* bad : {"company_id=eins\n", "sprache=49\n", "trace=vielleicht\n", "nur text\n",
                            "database=\n", "database =  \n"}) {
        testing::writeFile(dir.path() / "bad.conf", bad);
        try {
            loadHostConfig(dir.path() / "bad.conf");
            ADD_FAILURE() << bad;
        } catch (const Failure& failure) {
            EXPECT_NE(failure.description().find("Zeile 1"), std::string::npos)
                << failure.description();
            // rfind from position 0 tests for a prefix; the two database rows must give the second
            // text as well.
            if (std::string(bad).rfind("database", 0) == 0) {
                EXPECT_NE(failure.description().find("Keine Datenbank angegeben"),
                          std::string::npos)
                    << failure.description();
            }
        }
    }
}

// A host.conf that exists but is no regular file stops the host with a message naming it; it is
// never waited for, and never read as "no file, the defaults". A link is followed only to a
// regular file.
TEST(HostConfigTest, AConfigurationThatIsNoRegularFileStopsTheHost) {
    TempDir dir;
    const fs::path elsewhere = dir.path() / "fremd.conf";
    testing::writeFile(elsewhere, "company_id=5\n");
    const fs::path link = dir.path() / "link" / "host.conf";
    fs::create_directories(link.parent_path());
    fs::create_symlink(elsewhere, link);
    EXPECT_EQ(loadHostConfig(link).companyId, 5);
    const fs::path fifo = dir.path() / "fremd.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFOs have no writer, so a plain open for reading would hang the test instead of failing
    // it.
    const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
        {"directory", [](const fs::path& file) { fs::create_directory(file); }},
        {"link to a fifo", [&](const fs::path& file) { fs::create_symlink(fifo, file); }},
        {"fifo", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        const fs::path file = dir.path() / name / "host.conf";
        fs::create_directories(file.parent_path());
        make(file);
        try {
            loadHostConfig(file);
            ADD_FAILURE() << "read as the defaults or followed";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.description().find("Die Konfigurationsdatei '" + file.string() + "'"),
                      std::string::npos)
                << failure.description();
        }
    }
}

TEST(PluginServerTest, InfosObjectsAndTheMenuEntry) {
    TempDir dir;
    HostConfig config;
    config.companyId = 4;
    config.companyName = "Beispiel GmbH";
    config.settingsScope = 2;
    config.errorLog = true;
    auto registry = std::make_shared<SettingsStore>(dir.path());
    PluginServer server(config, nullptr, registry);

    struct Case {
        int32_t id;
        const char* value;
        bool known;
    };
    // 119 and 99 both give an empty text, so the return value alone tells a known id with nothing
    // to say from an unknown one. 104 gives 49 although the test sets no language: it is the
    // default.
    const Case cases[] = {{100, "4", true},  {101, "Beispiel GmbH", true},
                          {102, "2", true},  {104, "49", true},
                          {117, "-1", true}, {121, "0", true},
                          {119, "", true},   {99, "", false},
                          {122, "", false}};
    for (const Case& c : cases) {
        bool known = false;
        EXPECT_EQ(info(server, c.id, &known), c.value) << c.id;
        EXPECT_EQ(known, c.known) << c.id;
    }

    for (int32_t id : {100, 101, 104, 105, 111}) {
        int32_t objectId = id;
        EXPECT_NE(server.GetObject(objectId), nullptr) << id;
    }
    for (int32_t id : {107, 108, 109, 1}) {
        int32_t objectId = id;
        EXPECT_EQ(server.GetObject(objectId), nullptr) << id;
    }
    // Object ids are numbered apart from info ids: object 104 is the very settings store handed to
    // the constructor, while info 104 is the language.
    int32_t registryId = 104;
    EXPECT_EQ(server.GetObject(registryId), registry);

    int32_t action = 100, pluginId = 3;
    // The number after the bar is the picture index. Without a bar, as in "Nur Text" below, the
    // whole text is the caption and the index is 0. The entry is filed under the plug-in id of the
    // call.
    std::string parameter = "Umsatzlisten nach PLZ / Kundengruppen|5";
    EXPECT_TRUE(server.PerformAction(action, parameter, pluginId));
    ASSERT_TRUE(server.menuEntry(3));
    EXPECT_EQ(server.menuEntry(3)->caption, "Umsatzlisten nach PLZ / Kundengruppen");
    EXPECT_EQ(server.menuEntry(3)->pictureIndex, 5);
    parameter = "Nur Text";
    pluginId = 4;
    EXPECT_TRUE(server.PerformAction(action, parameter, pluginId));
    EXPECT_EQ(server.menuEntry(4)->caption, "Nur Text");
    EXPECT_EQ(server.menuEntry(4)->pictureIndex, 0);
    action = 101;
    EXPECT_FALSE(server.PerformAction(action, parameter, pluginId));
}

// Amounts a few units in the last place around the ties of every digit setting, and long
// fractions: the rounding gives, bit for bit, amount * 10^digits nudged, rounded half away from
// zero and scaled back with 10^digits from std::pow.
TEST(DesktopTest, CurrencyRoundingAtTiesForEveryDigitSetting) {
    Translate translate;
    // At the last base, 2^52 - 1, neighbouring doubles are 0.5 apart, so adding the fractions
    // below gives a whole or a half number.
    const double bases[] = {0.0, 1.0, 2.0, 12.0, 1234.0, 99999.0, 4503599627370495.0};
    for (int32_t digits = -3; digits <= 30; ++digits) {
        translate.settings().currencyDigits = digits;
        // Negative digits round before the decimal point: with -3 the scale is 0.001, and 500
        // becomes 0.5, then 1, then 1000.
        const double scale = std::pow(10.0, digits);
        auto expected = [&](double a) {
            // With 2 digits, 1.005 is stored slightly below the tie and times 100 gives
            // 100.49999999999999. The factor lifts it over 100.5, so round gives 101 and the
            // result is 1.01.
            return std::round(a * scale * (1.0 + 4 * DBL_EPSILON)) / scale;
        };
        for (double base : bases) {
            for (double sign : {1.0, -1.0}) {
                const double tie = sign * (base + 0.5 / scale);
                double a = tie;
                // Steps eight doubles toward zero; the next loop then walks sixteen values
                // outward, from eight below the tie to seven above it. The nudge of 4 *
                // DBL_EPSILON is worth roughly four to eight such steps, so amounts on both sides
                // of its reach are tried.
                for (int step = 0; step < 8; ++step) a = std::nextafter(a, 0.0);
                for (int step = 0; step < 16; ++step, a = std::nextafter(a, sign * INFINITY)) {
                    EXPECT_EQ(translate.Currency2_Round(a), expected(a)) << digits << " " << a;
                }
                for (double frac :
                     {0.123456789012345, 0.987654321098765, 1.0 / 3.0, 2.0 / 3.0, 0.005, 0.045}) {
                    const double v = sign * (base + frac);
                    EXPECT_EQ(translate.Currency2_Round(v), expected(v)) << digits << " " << v;
                }
            }
        }
    }
    translate.settings().currencyDigits = 2;
    // 0.125 * 100 is exactly 12.5, a true tie that goes away from zero to 13; 0.124999 gives
    // 12.4999 and falls to 12.
    EXPECT_EQ(translate.Currency2_Round(0.125), 0.13);
    EXPECT_EQ(translate.Currency2_Round(-0.125), -0.13);
    EXPECT_EQ(translate.Currency2_Round(0.124999), 0.12);
    translate.settings().currencyDigits = 0;
    EXPECT_EQ(translate.Currency2_Round(2.5), 3.0);
    EXPECT_EQ(translate.Currency2_Round(-2.5), -3.0);
    translate.settings().currencyDigits = 3;
    EXPECT_EQ(translate.Currency2_Round(1.0005), 1.001);
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(translate.Currency2_Round(NAN)));
    EXPECT_EQ(translate.Currency2_Round(INFINITY), INFINITY);
    // Amounts whose scaled value leaves the doubles come back as they are, never as infinity.
    for (int32_t digits : {2, 4, 30}) {
        translate.settings().currencyDigits = digits;
        // With 2 digits, 1e308 * 100 already passes the largest double, about 1.8e308.
        for (double huge : {1e308, -1e308, DBL_MAX, -DBL_MAX}) {
            EXPECT_EQ(translate.Currency2_Round(huge), huge) << digits << " " << huge;
        }
    }
}

TEST(DesktopTest, FormattingInputLockAndPopupMenu) {
    Desktop desktop;
    hostapi::Translate& translate = desktop.QBX_Translate1();
    EXPECT_EQ(translate.Format_Date(), "dd.mm.yyyy");
    EXPECT_EQ(translate.Character_Decimal(), ",");
    EXPECT_EQ(translate.Character_Thousand(), ".");
    EXPECT_EQ(translate.Character_Currency2(), "€");
    EXPECT_EQ(translate.DigitDecimal2(), 2);
    const std::pair<double, double> rounding[] = {
        {1.005, 1.01},   {2.675, 2.68},        {-1.005, -1.01}, {0.125, 0.13},
        {-0.125, -0.13}, {1234.5649, 1234.56}, {0.0, 0.0},      {-2.344, -2.34}};
    for (const auto& [amount, rounded] : rounding)
        EXPECT_DOUBLE_EQ(translate.Currency2_Round(amount), rounded) << amount;

    desktop.DisableUserInput();
    EXPECT_TRUE(desktop.userInputDisabled());
    desktop.EnableUserInput();
    EXPECT_FALSE(desktop.userInputDisabled());
    // The counters keep the past calls, although the lock itself is off again.
    EXPECT_EQ(desktop.disableCount(), 1);
    EXPECT_EQ(desktop.enableCount(), 1);

    hostapi::PopupMenu& menu = desktop.inPOPUPMenu1();
    menu.Add("Kunde entfernen", "1");
    EXPECT_EQ(menu.Show(), "0") << "dismissed without a policy";
    // Set through popupMenu(), the policy takes effect on `menu`, the interface to the same
    // object. It chooses the last entry's key; back() needs at least one entry, which the Add
    // above provides.
    desktop.popupMenu().setPolicy(
        [](const std::vector<PopupMenu::Entry>& entries) { return entries.back().key; });
    EXPECT_EQ(menu.Show(), "1");
    menu.Clear();
    EXPECT_TRUE(desktop.popupMenu().entries().empty());
    EXPECT_NO_THROW(desktop.QBX_Desktop1().CenterForm({}));
}

TEST(ErrorBoxTest, KeepsTheLastShownFields) {
    std::FILE* sink = std::tmpfile();
    ErrorBox box(sink);
    box.ErrorNr = 53;
    box.ErrorText = "Datei fehlt 120";
    box.AppName = "QBXSalesStatistic_PlugIn Verison (1.0.2)";
    box.MODULNAME = "SalesStatistic";
    box.ProcedurName = "ExportData";
    box.ShowErrorBox();
    ASSERT_TRUE(box.lastShown());
    EXPECT_EQ(box.lastShown()->ErrorNr, 53);
    EXPECT_EQ(box.lastShown()->ProcedurName, "ExportData");
    EXPECT_EQ(box.shownCount(), 1);
    // C requires a repositioning between writing to a stream and reading from it; rewind does that
    // and returns to the start. Reading one byte less than the buffer holds keeps the final zero
    // that ends the string.
    std::rewind(sink);
    char buffer[256] = {};
    std::fread(buffer, 1, sizeof buffer - 1, sink);
    EXPECT_NE(std::string(buffer).find("Datei fehlt 120"), std::string::npos);
    std::fclose(sink);
}

TEST(ImageListTest, AddsAtTheGivenIndexOnly) {
    ImageList list;
    hostapi::Picture picture{1, 1, {0}, {0}};
    int32_t index = 1;
    list.Add(index, picture);
    // The next free index is Count() + 1. With one picture in the list, 3 would leave a gap and is
    // refused; 2 still fits afterwards, so the refused call added nothing.
    index = 3;
    EXPECT_THROW(list.Add(index, picture), Failure);
    index = 2;
    list.Add(index, picture);
    EXPECT_EQ(list.Count(), 2);
}

}  // namespace
}  // namespace velmora::host
