// `velmora export` with a host.conf that exists but cannot be used: unreadable, a directory, an
// empty `database=`. The program stops with exit code 1 and a German message naming the file;
// it never falls back to the demo company. Without HOME the user's folders are those of the
// password database, never "/". The window on an X display that cannot be reached (a DISPLAY
// left from another session) ends with a German message instead of the toolkit's abort.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "reliability_host.h"

namespace velmora::reliability {
namespace {

TEST(ConfigurationFault, AHostConfThatCannotBeUsedStopsTheExport) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& file);
        const char* message;
    };
    const Case cases[] = {
        {"unreadable",
         [](const fs::path& file) {
             std::ofstream(file) << "company_id=1\n";
             fs::permissions(file, fs::perms::none);
         },
         "kann nicht geöffnet werden: Keine Berechtigung"},
        {"directory", [](const fs::path& file) { fs::create_directory(file); },
         "ist keine gewöhnliche Datei"},
        {"empty database",
         [](const fs::path& file) { std::ofstream(file) << "company_id=1\ndatabase=\n"; },
         "(Zeile 2): Keine Datenbank angegeben"},
        {"FIFO", [](const fs::path& file) { ::mkfifo(file.c_str(), 0600); },
         "ist keine gewöhnliche Datei"},
        // A link is followed, and what it names must be a regular file too.
        {"link to a FIFO",
         [](const fs::path& file) {
             ::mkfifo((file.parent_path() / "fifo").c_str(), 0600);
             fs::create_symlink("fifo", file);
         },
         "ist keine gewöhnliche Datei"},
        {"link to a directory",
         [](const fs::path& file) { fs::create_directory_symlink("/tmp", file); },
         "ist keine gewöhnliche Datei"},
        {"link to a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "ist keine gewöhnliche Datei"},
        {"link to nothing",
         [](const fs::path& file) { fs::create_symlink("gibt-es-nicht.conf", file); },
         "kann nicht geöffnet werden: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("velmora-rel-conf");
        const fs::path file = root.path() / "config" / "velmora" / "host.conf";
        fs::create_directories(file.parent_path());
        c.make(file);
        const fs::path out = root.path() / "out.txt", err = root.path() / "err.txt";
        // Root reads any file: without the capabilities that override permissions it cannot.
        const std::string asUser =
            ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner "
                             : "";
        const int status =
            shell("env HOME=" + root.path().string() +
                  " XDG_CONFIG_HOME=" + (root.path() / "config").string() +
                  " XDG_DATA_HOME=" + (root.path() / "data").string() + " " + asUser +
                  VELMORA_PROGRAM " export --dir '" + (root.path() / "export").string() +
                  "' --yes >" + out.string() + " 2>" + err.string());
        EXPECT_EQ(status, 1);
        const std::string message = fileContent(err);
        EXPECT_NE(message.find("Die Konfigurationsdatei '" + file.string() + "'"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(fileContent(out), "");
        EXPECT_FALSE(fs::exists(root.path() / "export"));
        EXPECT_FALSE(fs::exists(root.path() / "data")) << "the demo company was made instead";
    }
}

// Dotfile managers link host.conf into place: the link is followed to the file it names.
TEST(ConfigurationFault, AHostConfThatIsALinkToAFileIsRead) {
    TempDir root("velmora-rel-conf");
    const fs::path file = root.path() / "config" / "velmora" / "host.conf";
    fs::create_directories(file.parent_path());
    const fs::path kept = root.path() / "dotfiles" / "velmora.conf";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept) << "database=sqlite:" << demoSqliteFile().string() << "\n";
    fs::create_symlink(kept, file);
    const fs::path err = root.path() / "err.txt";
    const int status =
        shell("env HOME=" + root.path().string() +
              " XDG_CONFIG_HOME=" + (root.path() / "config").string() + " XDG_DATA_HOME=" +
              (root.path() / "data").string() + " " VELMORA_PROGRAM " export --dir '" +
              (root.path() / "export").string() + "' --yes >/dev/null 2>" + err.string());
    EXPECT_EQ(status, 0) << fileContent(err);
    EXPECT_TRUE(fs::exists(root.path() / "export" / "NoTimeRestrict_NoGrpRestrict.xls"));
    EXPECT_FALSE(fs::exists(root.path() / "data")) << "the demo company was made instead";
}

TEST(ConfigurationFault, WithoutHomeTheExportFolderIsInTheUsersHomeFromThePasswordDatabase) {
    TempDir root("velmora-rel-home");
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const fs::path out = root.path() / "out.txt";
    // A relative HOME would name another folder in every working directory: ignored like none.
    const std::string relative = "cd " + root.path().string() + " && env HOME=heim";
    for (const std::string& home :
         {std::string("env -u HOME"), std::string("env HOME="), relative}) {
        SCOPED_TRACE(home);
        const int status =
            shell(home + " XDG_CONFIG_HOME=" + (root.path() / "config").string() +
                  " XDG_STATE_HOME=" + (root.path() / "state").string() +
                  " " VELMORA_PROGRAM " export --db 'sqlite:" + demoSqliteFile().string() +
                  "' --dry-run --yes >" + out.string() + " 2>/dev/null");
        EXPECT_EQ(status, 0);
        const std::string expected =
            "Zieldatei:      " + (fs::path(user->pw_dir) / "Velmora-Export").string() + "/";
        EXPECT_NE(fileContent(out).find(expected), std::string::npos) << fileContent(out);
    }
}

// A home that does not exist is reported and never created: a run that needs a folder below it
// (the export folder, the demo database, the settings) fails and says why; one that needs none
// exports.
TEST(ConfigurationFault, AHomeThatDoesNotExistIsReportedNotCreated) {
    TempDir root("velmora-rel-home");
    const fs::path home = root.path() / "gibt" / "es" / "nicht";
    const std::string demo = "--db 'sqlite:" + demoSqliteFile().string() + "' ";
    const std::string dir = "--dir '" + (root.path() / "export").string() + "' ";
    const struct {
        const char* name;
        std::string args;
        int status;
        std::string below;  // the folder refused, below the home
    } cases[] = {
        {"export folder", demo, 1, "Velmora-Export"},
        {"demo database", "", 1, ".local/share/velmora"},
        {"remembered criteria", demo + dir + "--remember --if-exists overwrite", 1,
         ".config/velmora"},
        {"nothing below the home", demo + dir + "--if-exists overwrite", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path err = root.path() / "err.txt";
        const int status = shell(
            "env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u VELMORA_LOG_FILE "
            "HOME=" +
            home.string() + " " VELMORA_PROGRAM " export --yes " + c.args + " >/dev/null 2>" +
            err.string());
        EXPECT_EQ(status, c.status) << fileContent(err);
        if (!c.below.empty()) {
            EXPECT_NE(fileContent(err).find("Das Benutzerverzeichnis '" + home.string() +
                                            "' gibt es nicht; der Ordner '" +
                                            (home / c.below).string() + "' wird nicht angelegt."),
                      std::string::npos)
                << fileContent(err);
        }
        EXPECT_FALSE(fs::exists(root.path() / "gibt"));
    }
    EXPECT_TRUE(fs::exists(root.path() / "export" / "NoTimeRestrict_NoGrpRestrict.xls"));
}

TEST(ConfigurationFault, AWindowOnADisplayThatCannotBeReachedEndsWithAGermanMessage) {
    TempDir root("velmora-rel-display");
    const fs::path err = root.path() / "err.txt";
    const int status = shell(
        "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:987 HOME=" + root.path().string() +
        " " VELMORA_PROGRAM " --db 'sqlite:" + demoSqliteFile().string() +
        "' </dev/null >/dev/null 2>" + err.string());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fileContent(err),
              "velmora: Der Bildschirm ':987' ist nicht erreichbar. Ohne Fenster: 'velmora "
              "plugins' oder 'velmora export'.\n");
}

}  // namespace
}  // namespace velmora::reliability
