/*
 * Loads libraries through PluginLoader and compares each LoadResult with the expected outcome. A
 * good library yields a plug-in object, and its menu entry and picture arrive in the PluginServer;
 * the entry is filed under the id given to the load call. A refused one yields a failure code, the
 * message for it and a detail. The damaged files are made at run time from the built plug-in's
 * bytes. The last test goes one level up and has buildHostSession read a configuration file, open
 * the database and load the plug-in.
 */
#include "host/plugin_loader.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "host/host_session.h"
#include "host/settings_store.h"
#include "host_test_support.h"
#include "session/session.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The order of the members matters: the settings store uses dir's path and the loader refers to
// the server, so each is built after what it needs and destroyed before it.
class PluginLoaderTest : public ::testing::Test {
protected:
    TempDir dir;
    PluginServer server{HostConfig{}, nullptr, std::make_shared<SettingsStore>(dir.path())};
    PluginLoader loader{server};
};

TEST_F(PluginLoaderTest, LoadsTheBuiltPlugin) {
    LoadResult result = loader.loadFile(VELMORA_TEST_PLUGIN, 7);
    ASSERT_TRUE(result.ok()) << result.message << " " << result.detail;
    LoadedPlugin& plugin = *result.plugin;
    EXPECT_EQ(plugin.object().Supported_Product(), "Velmora");
    EXPECT_EQ(plugin.object().Info_Name(), "QBX Sales Statistic PlugIn");
    ASSERT_TRUE(plugin.menuEntry);
    EXPECT_EQ(plugin.menuEntry->caption, "Umsatzlisten nach PLZ / Kundengruppen");
    EXPECT_EQ(plugin.menuEntry->pictureIndex, 1);
    ASSERT_EQ(server.imageList()->Count(), 1);
    // Picture indexes count from 1 while pictures() counts from 0, so the menu entry's index 1 is
    // element 0.
    EXPECT_EQ(server.imageList()->pictures()[0].width, 32);

    ASSERT_NE(plugin.versionInfo, nullptr);
    EXPECT_EQ(plugin.versionInfo->major, 1);
    EXPECT_EQ(plugin.versionInfo->minor, 0);
    EXPECT_STREQ(plugin.versionInfo->productName, "QBX Sales Statistic PlugIn");
    EXPECT_STREQ(plugin.versionInfo->fileDescription, plugin.object().Info_Description().c_str());
    EXPECT_STREQ(plugin.versionInfo->companyName, plugin.object().Info_Manufacture().c_str());
    EXPECT_STREQ(plugin.versionInfo->legalCopyright, plugin.object().Info_Copyright().c_str());
    ASSERT_NE(plugin.typeLib, nullptr);
    EXPECT_STREQ(plugin.typeLib->name, "QBXSalesStatistic_PlugIn");
    EXPECT_STREQ(plugin.typeLib->description, "QBX Sales Statistic PlugIn");
    EXPECT_EQ(plugin.typeLib->versionMajor, 1);
    EXPECT_EQ(plugin.typeLib->versionMinor, 0);
    EXPECT_STREQ(plugin.typeLib->creatableClass, "Plugin");
    char version[32];
    // Minor takes two digits and revision three, with leading zeros: 1, 0 and a revision of 5
    // would give 1.00.005. The object's own version text must have this form.
    std::snprintf(version, sizeof version, "%d.%02d.%03d", plugin.versionInfo->major,
                  plugin.versionInfo->minor, plugin.versionInfo->revision);
    EXPECT_EQ(plugin.object().Info_Version(), version);

    // The plug-in keeps a session of its own; the host's copy of the session module stays
    // untouched.
    EXPECT_EQ(session::CompanyID, 0);
    EXPECT_EQ(session::HostDesktop, nullptr);

    std::string parameter;
    EXPECT_TRUE(plugin.object().Message(2, parameter));
    EXPECT_FALSE(plugin.object().Message(3, parameter));
}

TEST_F(PluginLoaderTest, RefusesBrokenPluginsWithTheirReason) {
    struct Case {
        const char* file;
        LoadFailure reason;
        const char* detailPart;
    };
    const fs::path broken = VELMORA_TEST_BROKEN_DIR;
    testing::writeFile(dir.path() / "text.so", "kein ELF");
    const Case cases[] = {
        {"fehlt.so", LoadFailure::FileNotFound, "keine Datei"},
        {"text.so", LoadFailure::NotALibrary, "ELF"},
        {"no_iid.so", LoadFailure::NoInterfaceId, "_IID_PLUGIN"},
        {"bad_iid_length.so", LoadFailure::BadInterfaceIdSize, "Länge 12"},
        {"wrong_iid.so", LoadFailure::WrongInterfaceId, "b511"},
        {"no_entry.so", LoadFailure::NoEntryPoint, "velmora_plugin_create"},
        {"creates_nothing.so", LoadFailure::NotCreated, "kein Objekt"},
        {"wrong_product.so", LoadFailure::WrongProduct, "Andere Software"},
        {"init_throws.so", LoadFailure::NotInitialised, "Fehler 3000: Datenbank weg"},
        {"init_false.so", LoadFailure::NotInitialised, "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // text.so lies in the temporary folder, the others in the folder of prepared libraries.
        // fehlt.so must stay absent from there, or its row would no longer give FileNotFound.
        const fs::path file =
            std::string(c.file) == "text.so" ? dir.path() / c.file : broken / c.file;
        const LoadResult result = loader.loadFile(file, 1);
        EXPECT_EQ(result.failure, c.reason);
        EXPECT_EQ(result.plugin, nullptr);
        // The message depends on the reason alone; what is particular to the file, such as "Länge
        // 12", stands in the detail.
        EXPECT_EQ(result.message, loadFailureMessage(c.reason));
        EXPECT_FALSE(result.message.empty());
        EXPECT_NE(result.detail.find(c.detailPart), std::string::npos) << result.detail;
    }
    // The refused loads all used id 1, so one look shows that none left a menu entry behind, not
    // even the two that failed at initialisation.
    EXPECT_FALSE(server.menuEntry(1));
}

// Copies of the built plug-in damaged in one way each. Mapped by dlopen, a truncated library
// kills the process that loads it (SIGBUS): here that would be the test itself.
TEST_F(PluginLoaderTest, RefusesADamagedLibraryBeforeMappingIt) {
    const std::string good = testing::readFile(VELMORA_TEST_PLUGIN);
    // The cuts and patches below need a library clearly longer than its headers and than the 4096
    // bytes that one case keeps.
    ASSERT_GT(good.size(), 65536u);
    Elf64_Ehdr header;
    std::memcpy(&header, good.data(), sizeof header);
    Elf64_Phdr firstSegment;
    std::memcpy(&firstSegment, good.data() + header.e_phoff, sizeof firstSegment);

    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        LoadFailure reason;
    };
    // `bytes` is a copy, so `good` stays intact for the next case. Nothing checks the bounds: at +
    // length must lie inside the file.
    auto patch = [](std::string bytes, size_t at, const void* value, size_t length) {
        std::memcpy(bytes.data() + at, value, length);
        return bytes;
    };
    // Lies past the end whatever the library's length: for 70000 bytes it is 74096.
    const uint64_t beyond = good.size() + 4096;
    const Case cases[] = {
        {"half", [](std::string b) { return b.substr(0, b.size() / 2); }, LoadFailure::Damaged},
        {"all but the last byte", [](std::string b) { return b.substr(0, b.size() - 1); },
         LoadFailure::Damaged},
        {"headers only", [](std::string b) { return b.substr(0, 4096); }, LoadFailure::Damaged},
        {"empty", [](std::string) { return std::string(); }, LoadFailure::NotALibrary},
        {"section table beyond the end",
         [&](std::string b) {
             return patch(b, offsetof(Elf64_Ehdr, e_shoff), &beyond, sizeof beyond);
         },
         LoadFailure::Damaged},
        {"program headers beyond the end",
         [&](std::string b) {
             return patch(b, offsetof(Elf64_Ehdr, e_phoff), &beyond, sizeof beyond);
         },
         LoadFailure::Damaged},
        {"a segment beyond the end",
         [&](std::string b) {
             const uint64_t size = beyond;
             // e_phoff is where the first program header starts; adding the field's offset hits
             // its p_filesz. A size larger than the whole file reaches past the end from any
             // start.
             return patch(b, header.e_phoff + offsetof(Elf64_Phdr, p_filesz), &size, sizeof size);
         },
         LoadFailure::Damaged},
        {"another machine",
         [&](std::string b) {
             // Takes a machine the built plug-in is not for, so the row holds on x86-64 and on
             // 64-bit ARM alike.
             const uint16_t machine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
             return patch(b, offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
         },
         LoadFailure::NotALibrary},
        {"32-bit class",
         [&](std::string b) {
             const unsigned char elfClass = ELFCLASS32;
             return patch(b, EI_CLASS, &elfClass, 1);
         },
         LoadFailure::NotALibrary},
        {"a program",
         [&](std::string b) {
             // A shared library has the type ET_DYN; ET_EXEC marks a program linked to fixed
             // addresses, which dlopen cannot load.
             const uint16_t type = ET_EXEC;
             return patch(b, offsetof(Elf64_Ehdr, e_type), &type, sizeof type);
         },
         LoadFailure::NotALibrary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file. Opening it for writing empties it first, so a
        // shorter copy keeps no tail of the one before.
        const fs::path file = dir.path() / "beschaedigt.so";
        testing::writeFile(file, c.damage(good));
        const LoadResult result = loader.loadFile(file, 1);
        EXPECT_EQ(result.failure, c.reason) << result.detail;
        EXPECT_EQ(result.message, loadFailureMessage(c.reason));
        EXPECT_FALSE(result.detail.empty());
        EXPECT_EQ(result.plugin, nullptr);
    }
    // The same headers undamaged pass the check.
    testing::writeFile(dir.path() / "heil.so", good);
    EXPECT_TRUE(loader.loadFile(dir.path() / "heil.so", 2).ok());
}

TEST_F(PluginLoaderTest, LoadsAFolderInNameOrder) {
    fs::copy_file(VELMORA_TEST_PLUGIN, dir.path() / "b_umsatz.so");
    testing::writeFile(dir.path() / "a_kaputt.so", "kein ELF");
    testing::writeFile(dir.path() / "liesmich.txt", "kein PlugIn");
    // a_kaputt.so sorts before b_umsatz.so and ids start at 10, so the broken file uses up 10 and
    // the good one gets 11. The text file gives no result at all, hence two.
    const std::vector<LoadResult> results = loader.loadFolder(dir.path(), 10);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].failure, LoadFailure::NotALibrary);
    EXPECT_TRUE(results[1].ok()) << results[1].detail;
    EXPECT_EQ(results[1].plugin->pluginId(), 11);
    EXPECT_TRUE(server.menuEntry(11));

    // A missing folder is reported as one failed result, not as an empty list.
    EXPECT_EQ(loader.loadFolder(dir.path() / "fehlt").at(0).failure, LoadFailure::FileNotFound);
}

TEST(HostSessionTest, BuildsTheWholeSessionWithInjectedPaths) {
    TempDir dir;
    testing::writeFile(dir.path() / "host.conf",
                       "company_id=9\ndatabase=sqlite:/nirgends.sqlite\n");
    std::string openedAt;
    HostSessionOptions options;
    options.configFile = dir.path() / "host.conf";
    options.settingsFolder = dir.path() / "settings";
    options.plugins = VELMORA_TEST_PLUGIN;
    // Notes the location taken from the configuration and opens nothing. It returns null, so the
    // session must be built and the plug-in loaded without a database.
    options.databaseOpener = [&](const std::string& location) {
        openedAt = location;
        return std::shared_ptr<hostapi::Database>();
    };
    std::unique_ptr<HostSession> session = buildHostSession(options);
    EXPECT_EQ(openedAt, "sqlite:/nirgends.sqlite");
    EXPECT_EQ(session->config.companyId, 9);
    ASSERT_NE(session->plugin(), nullptr) << session->loaded.at(0).detail;
    std::string value;
    int32_t id = 100, pluginId = 1;
    // Info 100 is the company id: the 9 from host.conf has travelled through the configuration
    // into the server.
    session->server->GetInfo(id, value, pluginId);
    EXPECT_EQ(value, "9");
    EXPECT_FALSE(fs::exists(dir.path() / "settings"))
        << "nothing written before a setting is stored";
}

}  // namespace
}  // namespace velmora::host
