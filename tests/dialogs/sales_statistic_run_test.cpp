// The export dialog's buttons on the demo company: "&Exportieren" runs a whole export with its
// progress page and final message and remembers the criteria for the next showing; "..."
// chooses and remembers the export directory; "&Schließen" closes the dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "dialog_fixture.h"
#include "host/db/open_database.h"
#include "host/settings_store.h"
#include "session/session.h"
#include "test_support/demo_company_file.h"

namespace velmora::dialogs {
namespace {

namespace fs = std::filesystem;
using testing::DemoCompanyFile;
using testing::HostFixture;
using testing::TempDir;

// Runs the dialog against a demo company file and a settings store in a temporary directory rather
// than scripted query results. The suite shares one demo file; SetUp opens it for each test and
// installs a fresh store, a directory chooser that answers with m_chosen, and the output folder.
// Each call of loadedDialog() builds another dialog on the same store, so a second call within a
// test stands for the next showing, and the criteria it displays must have travelled through the
// store.
class SalesStatisticRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_demo = std::make_unique<DemoCompanyFile>(3); }
    static void TearDownTestSuite() { s_demo.reset(); }

    void SetUp() override {
        session::HostDatabase = host::openDatabase(s_demo->location());
        session::HostRegistry = std::make_shared<host::SettingsStore>(m_config.path());
        // The lambda reads m_chosen when it is called, so a test can set the answer after the
        // dialog is loaded.
        session::SupportServices->setDirectoryChooser(
            [this](hostapi::WindowRef, const std::string&, const std::string&) {
                return m_chosen;
            });
        fs::create_directories(m_out);
    }

    // A dialog loaded as the plug-in shows it.
    std::unique_ptr<SalesStatistic> loadedDialog() {
        auto dialog = std::make_unique<SalesStatistic>(m_toolkit);
        dialog->load();
        return dialog;
    }

    HostFixture m_host;
    TempDir m_config;
    TempDir m_target;
    // Built from m_target.path(), so it has to be declared after m_target: members are initialised
    // in declaration order.
    std::string m_out = (m_target.path() / "Exporte").string();
    std::string m_chosen;
    ui::ScriptedToolkit m_toolkit;
    static std::unique_ptr<DemoCompanyFile> s_demo;
};

std::unique_ptr<DemoCompanyFile> SalesStatisticRun::s_demo;

TEST_F(SalesStatisticRun, ExportButtonRunsTheExportAndTheNextShowingRestoresItsCriteria) {
    auto dialog = loadedDialog();
    ASSERT_TRUE(dialog->cmdFunctions[0].enabled());
    dialog->txtTargetDir.setText(m_out);
    // No group is ticked in this test; with this box set the export ignores the groups, which
    // gives the NoGrpRestrict in the file name.
    dialog->chkGrpIndipendent.setValue(ui::kChecked);
    dialog->txtPLZ[0].setText("10000");
    dialog->txtPLZ[1].setText("59999");
    // The whole export runs inside the click, so its results can be checked right after it.
    ASSERT_TRUE(dialog->cmdFunctions[0].userClick());

    const std::string file = m_out + "/NoTimeRestrict_NoGrpRestrict.xls";
    EXPECT_TRUE(dialog->exportRun().lastExportSucceeded());
    EXPECT_TRUE(fs::exists(file));
    ASSERT_FALSE(m_toolkit.messageBoxes().empty());
    EXPECT_EQ(m_toolkit.messageBoxes().back().request.text,
              "Die Umsatzdaten wurden entsprechend Ihren Angaben in die Datei\r\n'" + file +
                  "' exportiert!");
    EXPECT_EQ(dialog->SSTab1.tab(), 2);
    EXPECT_TRUE(dialog->SSTab1.tabVisible(2));
    EXPECT_TRUE(dialog->SSTab1.tabEnabled(0));
    ASSERT_GT(dialog->List1.listCount(), 3);
    // The first ten characters of the entry are skipped and the rest is compared. The ASSERT above
    // keeps the index valid.
    EXPECT_EQ(dialog->List1.item(dialog->List1.listCount() - 1).substr(10), "Beendet");
    EXPECT_EQ(m_host.desktop->disabled, 1);
    EXPECT_GE(m_host.desktop->enabled, 1);
    EXPECT_EQ(m_toolkit.mousePointer(), ui::MousePointer::Default);
    EXPECT_GT(dialog->fpSpread1.rows().size(), 3u);

    auto next = loadedDialog();
    EXPECT_EQ(next->chkGrpIndipendent.value(), ui::kChecked);
    EXPECT_EQ(next->txtPLZ[0].text(), "10000");
    EXPECT_EQ(next->txtPLZ[1].text(), "59999");
    EXPECT_TRUE(
        next->optExport[1].value());  // the fresh store had selected "Detailausgabe je Auftrag"
}

TEST_F(SalesStatisticRun, ANoDataRunRemembersNothing) {
    auto dialog = loadedDialog();
    dialog->txtTargetDir.setText(m_out);
    dialog->chkGrpIndipendent.setValue(ui::kChecked);
    // A range from X to X matches no postal code of the demo data, so the export finds nothing to
    // write.
    dialog->txtPLZ[0].setText("X");
    dialog->txtPLZ[1].setText("X");
    dialog->cmdFunctions[0].userClick();
    EXPECT_FALSE(dialog->exportRun().lastExportSucceeded());
    EXPECT_EQ(m_toolkit.messageBoxes().back().request.title, "Export abgebrochen");
    EXPECT_TRUE(fs::is_empty(m_out));
    EXPECT_EQ(loadedDialog()->txtPLZ[0].text(), "");
}

// With no folder chosen the dialog shows ~/Velmora-Export, as the command line uses it; the first
// export creates it and writes there without asking. Below a home that does not exist it is not
// made (nor the home), and that is reported.
TEST_F(SalesStatisticRun, TheDefaultFolderIsShownAndMadeByTheFirstExport) {
    // Copied into a string at once, since setenv may invalidate the pointer from getenv; null is
    // handled apart because a string cannot be built from it.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    for (const bool creatable : {true, false}) {
        const fs::path fakeHome = m_target.path() / (creatable ? "home" : "no-home");
        if (creatable) fs::create_directory(fakeHome);
        ::setenv("HOME", fakeHome.c_str(), 1);
        // Loaded after HOME is changed, because the load works out the default folder from it.
        // Both passes share one settings store, so the second also shows that the first export did
        // not store its folder as a choice.
        auto dialog = loadedDialog();
        const std::string folder = (fakeHome / "Velmora-Export").string();
        EXPECT_EQ(dialog->txtTargetDir.text(), folder);
        dialog->chkGrpIndipendent.setValue(ui::kChecked);
        dialog->txtPLZ[0].setText("10000");
        dialog->txtPLZ[1].setText("59999");
        dialog->cmdFunctions[0].userClick();
        EXPECT_EQ(dialog->exportRun().lastExportSucceeded(), creatable);
        if (creatable) {
            EXPECT_TRUE(fs::exists(folder + "/NoTimeRestrict_NoGrpRestrict.xls"));
        } else {
            ASSERT_FALSE(m_host.errorBox->shown.empty());
            EXPECT_EQ(m_host.errorBox->procedures().back(), "SalesStatistic.GetTarget");
            EXPECT_NE(m_host.errorBox->shown.back().text.find(
                          "Das Benutzerverzeichnis '" + fakeHome.string() +
                          "' gibt es nicht; der Ordner '" + folder + "' wird nicht angelegt."),
                      std::string::npos)
                << m_host.errorBox->shown.back().text;
            EXPECT_FALSE(fs::exists(fakeHome));
        }
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    // The box collects reports over both passes, so a count of 1 means the first pass reported
    // nothing.
    EXPECT_EQ(m_host.errorBox->shown.size(), 1u);
}

TEST_F(SalesStatisticRun, DirectoryButtonStoresTheChoiceForTheNextShowing) {
    auto dialog = loadedDialog();
    m_chosen = m_out;
    ASSERT_TRUE(dialog->Command1.userClick());
    EXPECT_EQ(dialog->txtTargetDir.text(), m_out);
    // No export has run, so the button itself must have stored the folder.
    EXPECT_EQ(loadedDialog()->txtTargetDir.text(), m_out);
}

TEST_F(SalesStatisticRun, CloseButtonUnloadsTheDialog) {
    SalesStatistic dialog(m_toolkit);
    m_toolkit.whenShown("SalesStatistic", [](ui::Form& form) {
        auto& d = static_cast<SalesStatistic&>(form);
        d.cmdFunctions[1].userClick();
        EXPECT_FALSE(d.isLoaded());
    });
    dialog.showModal(hostapi::WindowRef{});
    // Closing inside the modal showing and then returning from showModal must count as one unload,
    // not two.
    ASSERT_EQ(m_toolkit.unloadedForms().size(), 1u);
    EXPECT_EQ(m_toolkit.unloadedForms()[0], "SalesStatistic");
}

}  // namespace
}  // namespace velmora::dialogs
