// The run behind the dialog's buttons on the demo company: the directory chooser, the
// overwrite question with each answer, the existence test that ignores letter case, a file
// that cannot be deleted, the file name made safe, the final message and the stored criteria.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "export/run/target_file.h"
#include "host/db/open_database.h"
#include "run_fixture.h"
#include "session/dates.h"
#include "session/session.h"

namespace velmora::testing {
namespace {

using exporter::safeFileNamePart;

// The tests press the form's buttons without a screen: cmdFunctions_Click(0) runs a whole export,
// the scripted toolkit answers and records the message boxes on the way, and afterwards the boxes,
// the files on disk and the stored settings are compared. This constant is the file name, without
// extension, that results from the form as SetUp() leaves it, with neither period nor customer
// group restricted. Tests put files under this name, or variants of it, to bring about a conflict.
const std::string kBase = "NoTimeRestrict_NoGrpRestrict";
using ScriptedToolkit = ui::ScriptedToolkit;
const std::string kQuestionTitle = "Existierende Datei überschreiben?";

// The order of the members matters, since they are built from top to bottom and destroyed in
// reverse: form is constructed with toolkit, and exportDir is derived from the folder that session
// owns.
class ExportRunTest : public ::testing::Test {
protected:
    RunSession session{host::openDatabase(demoSqliteLocation())};
    ui::ScriptedToolkit toolkit;
    RunForm form{toolkit};
    fs::path exportDir = session.dir.path() / "export";
    std::vector<std::string> chooserPrompts;
    std::vector<std::string> chooserStarts;
    // What the directory chooser returns. The empty default plays the user who cancels.
    std::string chooserAnswer;

    void SetUp() override {
        fs::create_directories(exportDir);
        form.loadTables();
        // With this box checked no customer group limits the run, which gives the NoGrpRestrict in
        // kBase. A test that wants a group must uncheck it first.
        form.chkGrpIndipendent.setValue(ui::kChecked);
        form.txtTargetDir.setText(exportDir.string());
        // The lambda reads chooserAnswer at the time of the call, so a test can change the answer
        // between two clicks. It captures the fixture and may be called only while the fixture
        // lives.
        session::SupportServices->setDirectoryChooser(
            [this](hostapi::WindowRef, const std::string& prompt, const std::string& start) {
                chooserPrompts.push_back(prompt);
                chooserStarts.push_back(start);
                return chooserAnswer;
            });
    }
    // Boxes other than the hints of CheckInput, which the default answer confirms.
    std::vector<ui::ScriptedToolkit::MessageBoxRecord> boxes() const {
        std::vector<ui::ScriptedToolkit::MessageBoxRecord> out;
        for (const auto& b : toolkit.messageBoxes()) {
            // Dropping the hints lets tests count from the first box that matters: all[0] is the
            // overwrite question, if one was asked.
            if (b.request.title != "Achtung:") out.push_back(b);
        }
        return out;
    }
    // The default content "alt" serves as a marker: a file that still reads "alt" after the run
    // was not replaced.
    void writeFile(const fs::path& path, const std::string& content = "alt") {
        std::ofstream(path) << content;
    }
    // A missing file reads as an empty string and not as an error. The observer in
    // NameTakenMeanwhile depends on this, since a name not yet taken must count as different from
    // the marker text.
    static std::string content(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string storedText(const std::string& key) {
        // The value starts as empty text, and the tests take an empty result to mean that nothing
        // was stored. A stored but open start date reads "NONE" instead, so the two can be told
        // apart.
        Value v{std::string()};
        session.settings->GetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", key, v,
                                      hostapi::kValueText);
        return v.toText();
    }
};

TEST_F(ExportRunTest, ASuccessfulRunShowsTheFileAndRemembersTheCriteria) {
    // Index 0 is the export button, index 1 closes the form. The toolkit answers boxes at once, so
    // the run has ended, final message included, when the call returns.
    form.run.cmdFunctions_Click(0);
    const fs::path expected = exportDir / (kBase + ".xls");
    ASSERT_TRUE(form.run.lastExportSucceeded());
    EXPECT_EQ(form.run.lastFileName(), expected.string());
    EXPECT_TRUE(fs::exists(expected));
    const auto all = boxes();
    ASSERT_EQ(all.size(), 1u);
    const ui::MessageBoxRequest& box = all[0].request;
    // The dialog breaks the line with \r\n, whereas the command line prints the same sentence with
    // a plain \n.
    EXPECT_EQ(box.text, "Die Umsatzdaten wurden entsprechend Ihren Angaben in die Datei\r\n'" +
                            expected.string() + "' exportiert!");
    EXPECT_EQ(box.title, "Information");
    EXPECT_EQ(box.icon, ui::MsgIcon::Information);
    EXPECT_EQ(storedText("LowerDate"), "NONE");
    // A directory already filled in is used without asking.
    EXPECT_TRUE(chooserPrompts.empty());
}

// The final message may wait long for its "OK"; the criteria are stored before it shows.
TEST_F(ExportRunTest, TheCriteriaAreRememberedBeforeTheFinalMessageShows) {
    // The starting text separates two failures: if it is still there at the end, the message did
    // not appear at all, while an empty string means that it appeared before the criteria were
    // stored.
    std::string storedWhenShown = "(keine Meldung)";
    // The policy runs at the moment a box is shown, so reading the setting here captures its state
    // at that time, not after the run.
    toolkit.setPolicy([&](const ui::MessageBoxRequest& box) {
        if (box.title == "Information") storedWhenShown = storedText("LowerDate");
        return ui::MsgResult::OK;
    });
    form.run.cmdFunctions_Click(0);
    ASSERT_TRUE(form.run.lastExportSucceeded());
    EXPECT_EQ(storedWhenShown, "NONE");
}

TEST_F(ExportRunTest, WithoutRememberingNothingIsStored) {
    form.run.setRememberCriteria(false);
    form.run.cmdFunctions_Click(0);
    ASSERT_TRUE(form.run.lastExportSucceeded());
    EXPECT_EQ(storedText("LowerDate"), "");
}

TEST_F(ExportRunTest, AnEmptyDirectoryAsksAndACancelledChoiceEndsSilently) {
    // An empty target makes the run open the chooser, and chooserAnswer is still empty, so the
    // choice counts as cancelled.
    form.txtTargetDir.setText("");
    form.run.cmdFunctions_Click(0);
    EXPECT_FALSE(form.run.lastExportSucceeded());
    EXPECT_EQ(chooserPrompts,
              std::vector<std::string>{"Wählen Sie bitte das Verzeichnis für den Export:"});
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(fs::is_empty(exportDir));
    // A cancelled choice must not store a directory either.
    EXPECT_EQ(storedText("ExportDir"), "");
}

TEST_F(ExportRunTest, AChosenDirectoryIsShownAndStoredAtOnce) {
    chooserAnswer = exportDir.string();
    form.txtTargetDir.setText("");
    form.run.Command1_Click();
    EXPECT_EQ(form.txtTargetDir.text(), exportDir.string());
    EXPECT_EQ(storedText("ExportDir"), exportDir.string());
    // A directory that does not exist is ignored: the text field and the stored setting both keep
    // the earlier choice.
    chooserAnswer = (session.dir.path() / "gibt-es-nicht").string();
    form.run.Command1_Click();
    EXPECT_EQ(form.txtTargetDir.text(), exportDir.string());
    EXPECT_EQ(storedText("ExportDir"), exportDir.string());
    // The chooser opens at the directory shown (none before the first choice).
    EXPECT_EQ(chooserStarts, (std::vector<std::string>{"", exportDir.string()}));
}

struct OverwriteCase {
    const char* name;
    std::vector<std::string> present;  // files in the export directory before the run
    ui::MsgResult answer;
    std::string written;  // the workbook written, "" when none
    // Files that must still read "alt" after the run.
    std::vector<std::string> untouched;
    sheet::WorkbookFormat format;  // as chosen under "Ausgabe"
};

class OverwriteTest : public ExportRunTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, TheAnswerDecidesWhereTheWorkbookGoes) {
    const OverwriteCase& c = GetParam();
    for (const auto& name : c.present) writeFile(exportDir / name);
    // Option 0 stands for .xls and option 1 for .xlsx.
    form.optFileFormat[c.format == sheet::WorkbookFormat::Xlsx ? 1 : 0].setValue(true);
    const std::string extension(sheet::fileExtension(c.format));
    // The answer is tied to the overwrite question by its identity, so the hints box that comes
    // first still gets its default answer and no queue order has to be kept.
    toolkit.setAnswer(ui::MessageId::FileExists, c.answer);
    form.run.cmdFunctions_Click(0);

    const auto all = boxes();
    ASSERT_FALSE(all.empty());
    const ui::MessageBoxRequest& question = all[0].request;
    EXPECT_EQ(question.title, kQuestionTitle);
    EXPECT_EQ(
        question.text,
        "Die Datei '" + (exportDir / (kBase + extension)).string() +
            "' existiert bereits. Soll Sie überschrieben werden?\r\n\r\nWenn Sie <Nein> wählen, so "
            "wird ein Dateiname erzeugt, zu dem noch keine Datei existiert und der Export "
            "durchgeführt.");
    EXPECT_EQ(question.buttons, ui::MsgButtons::YesNoCancel);
    // In a Yes/No/Cancel box the second button is <Nein>, so confirming the default creates a new
    // file and leaves the existing one alone.
    EXPECT_EQ(question.defaultButton, ui::MsgDefault::Button2);
    EXPECT_EQ(question.icon, ui::MsgIcon::Question);

    if (c.written.empty()) {
        EXPECT_FALSE(form.run.lastExportSucceeded());
        // After a cancel the run ends without a further message: the question remains the single
        // box.
        EXPECT_EQ(all.size(), 1u);
    } else {
        ASSERT_TRUE(form.run.lastExportSucceeded());
        EXPECT_EQ(form.run.lastFileName(), (exportDir / c.written).string());
        EXPECT_NE(content(exportDir / c.written), "alt");
        if (c.format == sheet::WorkbookFormat::Xls) {
            EXPECT_FALSE(inspect(exportDir / c.written).cells.empty());
        } else {
            EXPECT_EQ(content(exportDir / c.written).substr(0, 2),
                      "PK");  // a zip: the Office Open XML package
        }
    }
    for (const auto& name : c.untouched) EXPECT_EQ(content(exportDir / name), "alt") << name;
}

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

// In YesOverwrites the free-name search plays no part, so _1 must survive. In
// NoTakesTheFirstFreeName the plain name and _1 are taken, which leads to _2. The next case spells
// _1 in other letters and still expects _2, because names are compared without regard to case. For
// .xlsx an existing _2.xls does not block _2.xlsx, since the extension belongs to the name
// compared.
INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteTest,
    ::testing::Values(
        OverwriteCase{"YesOverwrites",
                      {kBase + ".xls", kBase + "_1.xls"},
                      ui::MsgResult::Yes,
                      kBase + ".xls",
                      {kBase + "_1.xls"},
                      sheet::WorkbookFormat::Xls},
        OverwriteCase{"NoTakesTheFirstFreeName",
                      {kBase + ".xls", kBase + "_1.xls"},
                      ui::MsgResult::No,
                      kBase + "_2.xls",
                      {kBase + ".xls", kBase + "_1.xls"},
                      sheet::WorkbookFormat::Xls},
        OverwriteCase{"NoSkipsANameTakenInOtherLetterCase",
                      {kBase + ".xls", "notimerestrict_nogrprestrict_1.XLS"},
                      ui::MsgResult::No,
                      kBase + "_2.xls",
                      {kBase + ".xls", "notimerestrict_nogrprestrict_1.XLS"},
                      sheet::WorkbookFormat::Xls},
        OverwriteCase{"CancelWritesNothing",
                      {kBase + ".xls"},
                      ui::MsgResult::Cancel,
                      "",
                      {kBase + ".xls"},
                      sheet::WorkbookFormat::Xls},
        // An .xlsx has names of its own: the .xls of the same list is another file and stays.
        OverwriteCase{"XlsxYesOverwrites",
                      {kBase + ".xlsx", kBase + ".xls"},
                      ui::MsgResult::Yes,
                      kBase + ".xlsx",
                      {kBase + ".xls"},
                      sheet::WorkbookFormat::Xlsx},
        OverwriteCase{"XlsxNoTakesTheFirstFreeName",
                      {kBase + ".xlsx", "notimerestrict_nogrprestrict_1.XLSX", kBase + "_2.xls"},
                      ui::MsgResult::No,
                      kBase + "_2.xlsx",
                      {kBase + ".xlsx", "notimerestrict_nogrprestrict_1.XLSX", kBase + "_2.xls"},
                      sheet::WorkbookFormat::Xlsx},
        OverwriteCase{"XlsxCancelWritesNothing",
                      {kBase + ".xlsx"},
                      ui::MsgResult::Cancel,
                      "",
                      {kBase + ".xlsx"},
                      sheet::WorkbookFormat::Xlsx}),
    [](const ::testing::TestParamInfo<OverwriteCase>& p) { return std::string(p.param.name); });

TEST_F(ExportRunTest, AFileInOtherLetterCaseCountsAndIsTheOneReplaced) {
    writeFile(exportDir / "NOTIMERESTRICT_nogrprestrict.Xls");
    // Queued answers are used up in the order in which the boxes open. The hints come before the
    // overwrite question, so leaving out the first entry would give the Yes to the wrong box.
    toolkit.queueAnswer(ui::MsgResult::OK);   // the hints
    toolkit.queueAnswer(ui::MsgResult::Yes);  // overwrite
    form.run.cmdFunctions_Click(0);
    ASSERT_TRUE(form.run.lastExportSucceeded());
    // The file found under the other spelling is removed and the workbook gets the spelling that
    // the run itself forms. The two checks can hold together only on a file system that
    // distinguishes letter case.
    EXPECT_FALSE(fs::exists(exportDir / "NOTIMERESTRICT_nogrprestrict.Xls"));
    EXPECT_TRUE(fs::exists(exportDir / (kBase + ".xls")));
}

TEST_F(ExportRunTest, OverwritingTheExactNameLeavesAnotherSpellingBesideIt) {
    writeFile(exportDir / (kBase + ".xls"));
    // Both spellings count as the same name when the run looks for a conflict, but the exact one
    // takes precedence: it is replaced and the other file keeps its content.
    writeFile(exportDir / "notimerestrict_nogrprestrict.XLS");
    toolkit.queueAnswer(ui::MsgResult::OK);
    toolkit.queueAnswer(ui::MsgResult::Yes);
    form.run.cmdFunctions_Click(0);
    ASSERT_TRUE(form.run.lastExportSucceeded());
    EXPECT_NE(content(exportDir / (kBase + ".xls")), "alt");
    EXPECT_EQ(content(exportDir / "notimerestrict_nogrprestrict.XLS"), "alt");
}

TEST_F(ExportRunTest, AFileThatCannotBeDeletedStopsTheRun) {
    writeFile(exportDir / (kBase + ".xls"));
    // The replaced check is consulted after the user's Yes and before any sheet is generated,
    // which is why the progress list is still empty at the end.
    form.run.setReplaceCheck([](const fs::path&) { return false; });  // as if write-protected
    toolkit.queueAnswer(ui::MsgResult::OK);
    toolkit.queueAnswer(ui::MsgResult::Yes);
    form.run.cmdFunctions_Click(0);
    EXPECT_FALSE(form.run.lastExportSucceeded());
    const auto all = boxes();
    // The overwrite question comes first, then the message that the file could not be deleted.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].request.text, "Die Datei '" + (exportDir / (kBase + ".xls")).string() +
                                       "' konnte nicht gelöscht werden!");
    EXPECT_EQ(all[1].request.title, "Nicht möglich!");
    EXPECT_EQ(all[1].request.icon, ui::MsgIcon::Exclamation);
    EXPECT_EQ(content(exportDir / (kBase + ".xls")), "alt");
    EXPECT_TRUE(form.List1.items().empty());  // the sheet generation never started
}

// Another export takes a name while this run writes its workbook (here: when the progress list
// says the save begins). Only a free name is ever taken; what happens then depends on how the
// name was chosen.
struct TakenCase {
    const char* name;
    std::vector<std::string> present;  // before the run
    ui::MsgResult answer;              // to the overwrite question, when it is asked
    bool nextFreeWhenTaken;            // the command line's "new"
    std::string taken;                 // the name another export takes meanwhile
    std::string written;               // where the workbook goes, "" when it is refused
    std::string refusal = "' existiert bereits; sie wird nicht ersetzt.";  // after the name
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class NameTakenMeanwhile : public ExportRunTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(NameTakenMeanwhile, NoRunReplacesTheWorkbookOfAnother) {
    const TakenCase& c = GetParam();
    for (const auto& name : c.present) writeFile(exportDir / name);
    toolkit.setAnswer(ui::MessageId::FileExists, c.answer);
    form.run.setNextFreeNameWhenTaken(c.nextFreeWhenTaken);
    // The observer plays the other export from inside the run: it is called when the progress list
    // changes and waits for the line that announces the save. By then the target name has been
    // chosen, but the workbook does not yet stand under it.
    form.List1.observe([&](ui::Change) {
        const auto& lines = form.List1.items();
        // The comparison of the content makes the intrusion happen once: after the marker text is
        // written, further changes to the list leave the file alone. An empty list must be ruled
        // out first, because back() needs an element.
        if (!lines.empty() && lines.back().find("Speichere Excel-Sheet") != std::string::npos &&
            content(exportDir / c.taken) != "vom anderen Export") {
            // A file there is saved anew: another file (the old one kept elsewhere, so that the
            // new one cannot get its inode number).
            if (fs::exists(exportDir / c.taken))
                fs::rename(exportDir / c.taken, session.dir.path() / "weggelegt.xls");
            writeFile(exportDir / c.taken, "vom anderen Export");
        }
    });
    form.run.cmdFunctions_Click(0);

    EXPECT_EQ(content(exportDir / c.taken), "vom anderen Export");
    // The complete set of names expected in the folder afterwards. A refused run adds nothing to
    // the files that were there and the one taken meanwhile; a successful run adds its workbook
    // and Log.txt. Comparing whole sets also catches a leftover temporary file.
    std::set<std::string> expected(c.present.begin(), c.present.end());
    expected.insert(c.taken);
    if (c.written.empty()) {
        EXPECT_FALSE(form.run.lastExportSucceeded());
        const auto all = boxes();
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().request.title, "Nicht möglich!");
        EXPECT_EQ(all.back().request.text,
                  "Die Datei '" + (exportDir / c.taken).string() + c.refusal);
    } else {
        ASSERT_TRUE(form.run.lastExportSucceeded());
        EXPECT_EQ(form.run.lastFileName(), (exportDir / c.written).string());
        EXPECT_NE(content(exportDir / c.written), "alt");
        const std::string line = "Der Dateiname war inzwischen vergeben; gespeichert in Datei '" +
                                 (exportDir / c.written).string() + "'";
        // The line is matched at the end of an entry, so whatever the progress list puts in front
        // of the text does not matter.
        EXPECT_TRUE(std::any_of(form.List1.items().begin(), form.List1.items().end(),
                                [&](const std::string& item) {
                                    return item.size() >= line.size() &&
                                           item.compare(item.size() - line.size(), line.size(),
                                                        line) == 0;
                                }))
            << "the progress list does not name the name taken";
        expected.insert(c.written);
        expected.insert("Log.txt");
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(exportDir))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, expected) << "a temporary file left, or a file replaced";
}

// The first two cases start with an empty folder, so no question is asked and their OK is not
// used; what differs is the setting for the next free name. With that setting off, the taken name
// is refused; with it on, the run moves to _1. Answering No also asks for a free name: with the
// plain name and _1 present the run picks _2, finds it taken when saving and ends at _3, although
// the setting is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameTakenMeanwhile,
    ::testing::Values(
        TakenCase{"FreeNameInTheDialogIsRefused", {}, ui::MsgResult::OK, false, kBase + ".xls", ""},
        TakenCase{"FreeNameWithNextFreeMovesOn",
                  {},
                  ui::MsgResult::OK,
                  true,
                  kBase + ".xls",
                  kBase + "_1.xls"},
        TakenCase{"NoMovesOnToTheNextFreeName",
                  {kBase + ".xls", kBase + "_1.xls"},
                  ui::MsgResult::No,
                  false,
                  kBase + "_2.xls",
                  kBase + "_3.xls"},
        // The file found is replaced by another while the workbook is written: the other one
        // is not what the user chose to replace.
        TakenCase{"YesIsRefusedWhenTheFoundFileIsReplacedMeanwhile",
                  {kBase + "_1.xls", kBase + ".xls"},
                  ui::MsgResult::Yes,
                  false,
                  kBase + ".xls",
                  "",
                  "' ist inzwischen eine andere; sie wird nicht ersetzt."}),
    [](const ::testing::TestParamInfo<TakenCase>& p) { return std::string(p.param.name); });

// While the question is open, the workbook found (yesterday's) is saved anew: as a new file under
// the name, or written in place, with another size or with the same. None of them is the file the
// user chose to replace.
TEST_F(ExportRunTest, YesReplacesOnlyTheFileThatWasFound) {
    const fs::path found = exportDir / (kBase + ".xls");
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in this struct.
    const struct {
        const char* name;
        void (*change)(const fs::path& file, const fs::path& aside);
        const char* saved;
    } changes[] = {
        {"a new file under the name",
         [](const fs::path& file, const fs::path& aside) {
             // Moving the old file aside instead of deleting it keeps its inode in use, so the new
             // file is certain to have another one.
             fs::rename(file, aside);
             std::ofstream(file) << "neu gespeichert";
         },
         "neu gespeichert"},
        {"written in place, longer",
         [](const fs::path& file, const fs::path&) {
             // Truncating and writing keeps the same file under the name, so only its size, time
             // and content change.
             std::ofstream(file, std::ios::trunc) << "neu gespeichert";
         },
         "neu gespeichert"},
        {"written in place, as long as before",
         [](const fs::path& file, const fs::path&) {
             // "NEU" has three bytes like "alt", so neither the size nor the inode gives the
             // change away. The modification time does, as it was set back by a day beforehand.
             std::ofstream(file, std::ios::trunc) << "NEU";
         },
         "NEU"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        writeFile(found, "alt");
        // Setting the time back by a day makes a later write show a different time even where the
        // file system stores times coarsely.
        fs::last_write_time(found, fs::last_write_time(found) - std::chrono::hours(24));
        // Boxes of the earlier passes would otherwise still be recorded, and the count of two
        // below would fail from the second pass on.
        toolkit.clearRecords();
        // The change is made while the question is being answered, after the run has found the
        // file and before it learns of the Yes. Other boxes, such as the hints, get their default
        // button.
        toolkit.setPolicy([&](const ui::MessageBoxRequest& r) {
            if (r.id != ui::MessageId::FileExists)
                return ScriptedToolkit::buttonResult(r.buttons, r.defaultButton);
            c.change(found, session.dir.path() / "weggelegt.xls");
            return ui::MsgResult::Yes;
        });
        form.run.cmdFunctions_Click(0);
        EXPECT_FALSE(form.run.lastExportSucceeded());
        const auto all = boxes();
        // The question, then the refusal; the export must not continue to a success message.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[1].request.title, "Nicht möglich!");
        EXPECT_EQ(all[1].request.text,
                  "Die Datei '" + found.string() +
                      "' wurde inzwischen verändert; sie wird nicht überschrieben.");
        EXPECT_EQ(content(found), c.saved);
        EXPECT_EQ(std::distance(fs::directory_iterator(exportDir), fs::directory_iterator()), 1)
            << "nothing else written";
        // Only the first change leaves this file behind. For the others fs::remove finds nothing
        // and returns false without throwing.
        fs::remove(session.dir.path() / "weggelegt.xls");
    }
}

TEST_F(ExportRunTest, AGroupNameWithPathCharactersStaysInsideTheExportDirectory) {
    form.chkGrpIndipendent.setValue(ui::kUnchecked);
    form.criteria.GroupTable.setCell(1, exporter::group_column::kShortName, "../../x/y");
    // "-1" in the flag column marks the group as chosen; the row alone would not limit the run to
    // it.
    form.criteria.GroupTable.setCell(1, exporter::group_column::kFlag, "-1");
    form.run.cmdFunctions_Click(0);
    ASSERT_TRUE(form.run.lastExportSucceeded());
    const fs::path written(form.run.lastFileName());
    EXPECT_EQ(written.parent_path(), exportDir);
    // Only the slashes are replaced, so "../../x/y" becomes ".._.._x_y". The dots can stay,
    // because without separators they no longer lead to a parent folder.
    EXPECT_EQ(written.filename().string(), "NoTimeRestrict_.._.._x_y.xls");
    EXPECT_TRUE(fs::exists(written));
}

TEST(SafeFileNamePart, CharactersThatChangeThePathAreReplaced) {
    // "." and ".." are replaced as a whole because they name directories, whereas "..." is an
    // ordinary name and stays. Dots beside other characters are kept too: in the overlong case two
    // bad bytes become two underscores and the dots after them remain. The string with the zero
    // byte needs its explicit length, since a plain literal would end at that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"0105_1205_A-B", "0105_1205_A-B"},
        {"From_0105_a/b", "From_0105_a_b"},
        {"To_0305_a\\b", "To_0305_a_b"},
        {std::string("x\0y", 3), "x_y"},
        {"tab\there\nline\x7f", "tab_here_line_"},
        {"Umsätze ÄÖÜ ß", "Umsätze ÄÖÜ ß"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {"", "_"},
        // Malformed UTF-8: every byte of the sequence as "_", well-formed text beside it kept.
        {"a\xC3", "a_"},                 // cut after the lead byte
        {"\x80x\xBF", "_x_"},            // continuation bytes on their own
        {"\xC0\xAF..", "__.."},          // overlong "/"
        {"\xED\xA0\x80", "___"},         // a surrogate
        {"\xF4\x90\x80\x80", "____"},    // beyond U+10FFFF
        {"\xFF\xFEUmsatz", "__Umsatz"},  // bytes that never occur in UTF-8
        {"\xE4ger", "_ger"},             // Latin-1 "ä"
        {"\xEF\xBF\xBD \xF0\x9F\x98\x80",
         "\xEF\xBF\xBD \xF0\x9F\x98\x80"},  // U+FFFD and an emoji as they are
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safeFileNamePart(in), out) << in;
}

TEST(FoldedFileName, AsciiAndLatinOneCapitalsFold) {
    EXPECT_EQ(exporter::foldedFileName("ÄÖÜ_Xy.XLS"), "äöü_xy.xls");
    // The multiplication sign lies at U+00D7, in the middle of the Latin-1 capitals. Adding 0x20
    // to the whole range would turn it into the division sign U+00F7, so it has to be left out of
    // the folding.
    EXPECT_EQ(exporter::foldedFileName("×"), "×");
}

// Each way a press of "&Exportieren" ends is recorded as its outcome, and the box that ended it
// (if any) carries its identity: what the command line's exit code is read from.
struct Scene {
    // The table of cases is built before any fixture exists. Each arrange function therefore
    // receives the parts of the running fixture through this struct, as references, so its changes
    // act on the form and toolkit that the test then uses.
    RunForm& form;
    ui::ScriptedToolkit& toolkit;
    fs::path exportDir;
};

struct EndingCase {
    const char* name;
    std::function<void(Scene&)> arrange;
    exporter::ExportOutcome outcome;
    ui::MessageId lastBox;  // Unnamed: none after the hints
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class RunEnding : public ExportRunTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(RunEnding, IsRecordedAsItsOutcome) {
    const EndingCase& c = GetParam();
    Scene scene{form, toolkit, exportDir};
    c.arrange(scene);
    // Arranging a case must not start a run, or the outcome checked below could come from the
    // preparation.
    EXPECT_EQ(form.run.lastOutcome(), exporter::ExportOutcome::NotRun);
    form.run.cmdFunctions_Click(0);
    EXPECT_EQ(form.run.lastOutcome(), c.outcome);
    const auto all = boxes();
    // boxes() leaves out the hints, so a run that ends at the hints reports Unnamed although a box
    // was shown. For the cancelled overwrite question the last box is the question itself.
    EXPECT_EQ(all.empty() ? ui::MessageId::Unnamed : all.back().request.id, c.lastBox);
}

void putWorkbook(Scene& s) { std::ofstream(s.exportDir / (kBase + ".xls")) << "alt"; }

// NoDirectoryChosen relies on the empty chooserAnswer of the fixture, which counts as a cancelled
// choice. StartAfterEnd sets 1 April 2005 as the start and 1 February 2005 as the end.
// FileThatCannotBeReplaced needs the Yes as well as the failing check, because the check is
// reached only after the user agrees to overwrite.
INSTANTIATE_TEST_SUITE_P(
    Endings, RunEnding,
    ::testing::Values(
        EndingCase{"Written", [](Scene&) {}, exporter::ExportOutcome::Written,
                   ui::MessageId::Exported},
        EndingCase{"HintsCancelled",
                   [](Scene& s) {
                       s.toolkit.setAnswer(ui::MessageId::ExportHints, ui::MsgResult::Cancel);
                   },
                   exporter::ExportOutcome::HintsRefused, ui::MessageId::Unnamed},
        EndingCase{"StartAfterEnd",
                   [](Scene& s) {
                       s.form.Dates[0].setValue(dates::dayNumberFromCivil({2005, 4, 1}));
                       s.form.Dates[1].setValue(dates::dayNumberFromCivil({2005, 2, 1}));
                   },
                   exporter::ExportOutcome::InputRefused, ui::MessageId::StartAfterEnd},
        EndingCase{"NoDirectoryChosen", [](Scene& s) { s.form.txtTargetDir.setText(""); },
                   exporter::ExportOutcome::NoDirectory, ui::MessageId::Unnamed},
        EndingCase{"OverwriteQuestionCancelled",
                   [](Scene& s) {
                       putWorkbook(s);
                       s.toolkit.setAnswer(ui::MessageId::FileExists, ui::MsgResult::Cancel);
                   },
                   exporter::ExportOutcome::FileExists, ui::MessageId::FileExists},
        EndingCase{"FileThatCannotBeReplaced",
                   [](Scene& s) {
                       putWorkbook(s);
                       s.toolkit.setAnswer(ui::MessageId::FileExists, ui::MsgResult::Yes);
                       s.form.run.setReplaceCheck([](const fs::path&) { return false; });
                   },
                   exporter::ExportOutcome::FileKept, ui::MessageId::FileNotDeletable},
        EndingCase{"NoData",
                   [](Scene& s) {
                       s.form.txtPLZ[0].setText("zzzz");
                       s.form.txtPLZ[1].setText("zzzz");
                   },
                   exporter::ExportOutcome::NoData, ui::MessageId::NoData}),
    [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

TEST_F(ExportRunTest, CloseUnloadsTheForm) {
    form.load();
    // Confirms the starting state, so that the false after the click proves an unload and not a
    // form that was never loaded.
    ASSERT_TRUE(form.isLoaded());
    form.run.cmdFunctions_Click(1);
    EXPECT_FALSE(form.isLoaded());
}

}  // namespace
}  // namespace velmora::testing
