/*
 * Drives the plugin against a fake host and checks what it asks, in which order, and what lands in
 * the session values. The fixture builds a new Plugin for each of its tests, connects it to the
 * fake server and sends messages by number: message 1 reads infos, asks for objects and registers
 * a menu entry, message 2 runs the export dialog callback. Session values are globals, so they are
 * reset before and after each fixture test. The fake looks answers up at call time, so a test may
 * change its tables between two messages.
 */
#include "plugin/plugin.h"
#include "velmora_version.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "plugin/grafik.h"
#include "session/failure.h"
#include "session/session.h"

namespace velmora::plugin {
namespace {

// A host server that answers from tables and records every call in order.
class FakeServer : public hostapi::PluginServer {
public:
    std::map<int32_t, std::string> infos;
    std::map<int32_t, std::shared_ptr<hostapi::HostObject>> objects;
    std::set<int32_t> failingInfos;
    std::vector<std::string> calls;
    std::vector<std::string> actions;
    // Latches to false at the first info request that arrives with text already in its value, and
    // stays false for the rest of the test.
    bool valuesArrivedEmpty = true;
    std::set<int32_t> pluginIdsSeen;

    bool GetInfo(int32_t& infoId, std::string& value, int32_t& pluginId) override {
        calls.push_back("info " + std::to_string(infoId));
        valuesArrivedEmpty = valuesArrivedEmpty && value.empty();
        pluginIdsSeen.insert(pluginId);
        // The call is recorded before this check, so a failing info still appears in calls.
        if (failingInfos.count(infoId))
            throw Failure(FailureCategory::Host, 5, "Info nicht lesbar");
        auto it = infos.find(infoId);
        // An id without an entry gets "Rest", a text that is neither empty nor a number; info 103
        // is answered this way in the default table.
        value = it == infos.end() ? "Rest" : it->second;
        return true;
    }
    std::shared_ptr<hostapi::HostObject> GetObject(int32_t& objectId) override {
        calls.push_back("object " + std::to_string(objectId));
        auto it = objects.find(objectId);
        // Null stands for an object the host does not have. With the default empty table every
        // object request gets it.
        return it == objects.end() ? nullptr : it->second;
    }
    bool PerformAction(int32_t& actionId, std::string& parameter, int32_t& pluginId) override {
        calls.push_back("action " + std::to_string(actionId));
        actions.push_back(parameter);
        pluginIdsSeen.insert(pluginId);
        return true;
    }
};

// Plays both the image list and its collection: ListImagesCollection returns the object itself, so
// Count and Add work on the same counter.
class FakeImageList : public hostapi::ImageList, public hostapi::ListImages {
public:
    explicit FakeImageList(int count, bool failAdd = false) : m_count(count), m_failAdd(failAdd) {}
    hostapi::ListImages& ListImagesCollection() override { return *this; }
    int32_t Count() override { return m_count; }
    void Add(int32_t& index, const hostapi::Picture& picture) override {
        // Throws before anything is stored, so a failed Add leaves the count, addedAt and added as
        // they were.
        if (m_failAdd) throw Failure(FailureCategory::Host, 35600, "voll");
        addedAt = index;
        added = picture;
        ++m_count;
    }
    int32_t addedAt = 0;
    hostapi::Picture added;

private:
    int m_count;
    bool m_failAdd;
};

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        session::resetSessionValues();
        server.infos = {{100, "3"},    {101, "Beispiel GmbH"},
                        {102, "2"},    {104, "49"},
                        {107, "anna"}, {117, "0"},
                        {118, "5"},    {121, "-1"}};
        // The lambda reads exportDialog when message 2 arrives, not now, so a test can assign
        // another function after the plugin has been built.
        plugin = std::make_unique<Plugin>([this] { exportDialog(); });
        // The plugin gets a plain pointer to the server, which the fixture owns; TearDown destroys
        // the plugin while the server still exists.
        plugin->setPluginServer(&server);
        plugin->setPluginID(12);
    }
    void TearDown() override {
        // The plugin goes first because its destructor releases the session's support objects; the
        // reset then starts from what it leaves.
        plugin.reset();
        session::resetSessionValues();
    }
    bool message(int32_t id) {
        std::string parameter;
        return plugin->Message(id, parameter);
    }

    FakeServer server;
    std::function<void()> exportDialog = [] {};  // what the front end does when message 2 comes
    std::unique_ptr<Plugin> plugin;
};

TEST_F(PluginTest, IdentityProperties) {
    EXPECT_EQ(plugin->Supported_Product(), "Velmora");
    EXPECT_DOUBLE_EQ(plugin->Supported_DatabaseVersion(), 1.0);
    EXPECT_DOUBLE_EQ(plugin->Supported_ProductVersion(), 1.0);
    EXPECT_EQ(plugin->Function_Type(), 1);
    EXPECT_EQ(plugin->Info_Name(), "QBX Sales Statistic PlugIn");
    EXPECT_EQ(plugin->Info_Description(),
              "PlugIn zum Export von Umsatzlisten nach PLZ-Bereichen und/oder Kundengruppen in "
              "Excel-Sheets");
    EXPECT_FALSE(plugin->Info_Manufacture().empty());
    EXPECT_FALSE(plugin->Info_Copyright().empty());
    // Built from the version macros, so a new version number needs no change here; the format
    // itself is pinned by the next test.
    EXPECT_EQ(plugin->Info_Version(), infoVersionText(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR,
                                                      VELMORA_VERSION_REVISION));
}

TEST(InfoVersionTextTest, PadsMinorAndRevision) {
    EXPECT_EQ(infoVersionText(1, 0, 2), "1.00.002");
    EXPECT_EQ(infoVersionText(2, 10, 15), "2.10.015");
    // Padding sets a minimum width only: 2 becomes "002", while 1234 keeps all four digits.
    EXPECT_EQ(infoVersionText(1, 0, 1234), "1.00.1234");
}

TEST_F(PluginTest, OnlyMessagesOneAndTwoAreKnown) {
    // 100 is a valid info id but no message id, so it must be refused like the others.
    for (int32_t id : {0, 3, -1, 100}) {
        EXPECT_FALSE(message(id)) << id;
    }
    EXPECT_TRUE(server.calls.empty());
    EXPECT_EQ(session::CompanyID, 0);
    // Message 2 comes first on purpose: it must work before message 1 has read anything from the
    // host.
    EXPECT_TRUE(message(2));
    EXPECT_TRUE(message(1));
}

TEST_F(PluginTest, MessageOneAsksTheHostInItsOrder) {
    ASSERT_TRUE(message(1));
    // Fourteen infos, then eight objects, then one action. The whole vector is compared, so an
    // extra, missing or swapped call fails. Object 100, the image list, has to come before the
    // action, whose text can carry an image position.
    const std::vector<std::string> expected = {
        "info 100",   "info 101",   "info 102",   "info 103",   "info 104",   "info 105",
        "info 106",   "info 107",   "info 111",   "info 113",   "info 116",   "info 117",
        "info 118",   "info 121",   "object 101", "object 109", "object 104", "object 105",
        "object 107", "object 108", "object 111", "object 100", "action 100"};
    EXPECT_EQ(server.calls, expected);
    EXPECT_TRUE(server.valuesArrivedEmpty) << "every info request starts from an empty text";
    // GetInfo and PerformAction both add the id they receive, so one call with another id would
    // make the set differ.
    EXPECT_EQ(server.pluginIdsSeen, std::set<int32_t>{12});

    EXPECT_EQ(session::CompanyID, 3);
    EXPECT_EQ(session::CompanyName, "Beispiel GmbH");
    EXPECT_EQ(session::SettingsScopeID, 2);
    EXPECT_EQ(session::LanguageID, 49);
    EXPECT_EQ(session::Info107, "anna");
    EXPECT_FALSE(session::ErrorLogEnabled);
    EXPECT_EQ(session::Info118, 5);
    // The host sent "-1": any value other than zero sets a flag, not just 1.
    EXPECT_TRUE(session::TraceEnabled);
    EXPECT_EQ(session::TextCatalog->language(), 49);
    EXPECT_EQ(session::SupportServices->language(), 49);
}

// Numbers are read from the start of the text and halves go to the even neighbour: "2.5" gives 2,
// "3.5" gives 4, "12abc" gives 12. Text without a leading number gives 0.
TEST_F(PluginTest, NumberAndFlagInfos) {
    struct Case {
        const char* text;
        int32_t number;
        bool flag;
    };
    // A flag is the leading value against zero, before any rounding: "0.5" and "0.4" are set.
    const Case cases[] = {
        {"2.5", 2, true},   {"3.5", 4, true}, {"", 0, false},   {"abc", 0, false},
        {"0", 0, false},    {"-1", -1, true}, {"1", 1, true},   {"12abc", 12, true},
        {"-2.5", -2, true}, {"0.5", 0, true}, {"0.4", 0, true}, {"-0.4", 0, true},
        {"0.0", 0, false},  {"-0", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // One text feeds a number (100) and two flags (117 and 121), so each row shows both
        // readings of the same input.
        server.infos[100] = c.text;
        server.infos[117] = c.text;
        server.infos[121] = c.text;
        ASSERT_TRUE(message(1));
        EXPECT_EQ(session::CompanyID, c.number);
        EXPECT_EQ(session::ErrorLogEnabled, c.flag);
        EXPECT_EQ(session::TraceEnabled, c.flag);
    }
    // Above 2147483647, the largest int32_t, so the number cannot be held and message 1 ends with
    // a Failure.
    server.infos[100] = "3000000000";
    EXPECT_THROW(message(1), Failure);

    // A flag too large for any whole number is set; it ends nothing.
    server.infos[100] = "1";
    // Info 100 is back at "1" by now; with the previous text it would throw before the flags could
    // be checked.
    for (const char* large : {"3000000000", "1e300", "-99999999999999999999"}) {
        SCOPED_TRACE(large);
        server.infos[117] = large;
        server.infos[121] = large;
        ASSERT_TRUE(message(1));
        EXPECT_TRUE(session::ErrorLogEnabled);
        EXPECT_TRUE(session::TraceEnabled);
    }
}

TEST_F(PluginTest, MenuEntryWithAndWithoutImageList) {
    ASSERT_TRUE(message(1));
    ASSERT_EQ(server.actions.size(), 1u);
    EXPECT_EQ(server.actions[0], "Umsatzlisten nach PLZ / Kundengruppen");

    auto images = std::make_shared<FakeImageList>(4);
    server.objects[100] = images;
    ASSERT_TRUE(message(1));
    ASSERT_EQ(server.actions.size(), 2u);
    // The list held 4 images, so the new one goes to position 5, and the same position follows the
    // bar in the menu text.
    EXPECT_EQ(server.actions[1], "Umsatzlisten nach PLZ / Kundengruppen|5");
    EXPECT_EQ(images->addedAt, 5);
    EXPECT_EQ(images->added.width, 32);
    EXPECT_EQ(images->added.height, 32);
    EXPECT_FALSE(Grafik::isLoaded()) << "Grafik is unloaded at the end of message 1";
}

TEST_F(PluginTest, FailuresAfterTheHostObjectsAreSkipped) {
    // Add throws, yet the entry is still registered with position 3, one past the 2 images
    // present, and message 1 returns true.
    server.objects[100] = std::make_shared<FakeImageList>(2, /*failAdd=*/true);
    EXPECT_TRUE(message(1));
    ASSERT_EQ(server.actions.size(), 1u);
    EXPECT_EQ(server.actions[0], "Umsatzlisten nach PLZ / Kundengruppen|3");
    EXPECT_FALSE(Grafik::isLoaded());
}

TEST_F(PluginTest, AFailingInfoEndsMessageOneAndKeepsWhatWasRead) {
    // Info 104 is the fifth request. Infos 100 and 102 are stored by then, the language keeps its
    // reset value 0, and the menu action is never reached.
    server.failingInfos = {104};
    EXPECT_THROW(message(1), Failure);
    EXPECT_EQ(session::CompanyID, 3);
    EXPECT_EQ(session::SettingsScopeID, 2);
    EXPECT_EQ(session::LanguageID, 0);
    EXPECT_TRUE(server.actions.empty());
}

TEST_F(PluginTest, MessageTwoOpensTheDialogAndAlwaysReturnsTrue) {
    int opened = 0;
    exportDialog = [&] { ++opened; };
    EXPECT_TRUE(message(2));
    EXPECT_TRUE(message(2));
    EXPECT_EQ(opened, 2);
    // The exception from the dialog must not leave Message; the host still gets true.
    exportDialog = [] { throw Failure(FailureCategory::Internal, 51, "Dialog"); };
    EXPECT_TRUE(message(2));
}

TEST(PluginFrontEndTest, APluginWithoutAnExportDialogIsNotCreated) {
    session::SupportServices.reset();
    EXPECT_THROW(Plugin{ExportDialogOpener{}}, std::invalid_argument);
    // The refused constructor must leave no support object behind; the reset above makes this
    // check meaningful whatever ran before.
    EXPECT_EQ(session::SupportServices, nullptr);
}

TEST(PluginLifetimeTest, CreatesAndReleasesTheSupportObjects) {
    session::SupportServices.reset();
    session::TextCatalog.reset();
    {
        // The inner scope ends the plugin's life before the last two checks, which look at what
        // its destructor released.
        Plugin plugin([] {});
        EXPECT_NE(session::SupportServices, nullptr);
        EXPECT_NE(session::TextCatalog, nullptr);
    }
    EXPECT_EQ(session::SupportServices, nullptr);
    EXPECT_EQ(session::TextCatalog, nullptr);
}

TEST(EntryPictureTest, IsASixteenColourIconOfItsOwn) {
    const hostapi::Picture picture = entryPicture();
    ASSERT_EQ(picture.width, 32);
    ASSERT_EQ(picture.height, 32);
    ASSERT_EQ(picture.palette.size(), 16u);
    ASSERT_EQ(picture.pixels.size(), 32u * 32u);
    std::set<uint8_t> used(picture.pixels.begin(), picture.pixels.end());
    // The set is sorted, so its last element is the largest colour index; 16 or more would point
    // outside the palette. The size check above guarantees that the set is not empty.
    EXPECT_LT(*used.rbegin(), 16);
    EXPECT_GE(used.size(), 5u) << "paper, edge and bars in several colours";
}

}  // namespace
}  // namespace velmora::plugin
