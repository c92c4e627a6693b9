// The scripted toolkit: answers, records and modal showing; the Form base's load and unload.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "session/failure.h"
#include "ui/form.h"
#include "ui/hourglass.h"
#include "ui/scripted_toolkit.h"

namespace velmora::ui {
namespace {

// Counts how often the base class calls its load and unload hooks. The counters tell a second real
// load from a call that did nothing, which isLoaded() alone can't show.
class CountingForm : public Form {
public:
    using Form::Form;
    int loads = 0;
    int unloads = 0;
    bool unloadInLoad = false;

protected:
    void onLoad() override {
        // Counted before the possible unload(), so the load shows up even when the form unloads
        // itself while its load is still running.
        ++loads;
        if (unloadInLoad) unload();
    }
    void onUnload() override { ++unloads; }
};

TEST(ScriptedToolkit, AnswersFromTheQueueThenByPolicyAndRecordsEveryBox) {
    ScriptedToolkit toolkit;
    CountingForm form(toolkit, "SalesStatistic");
    // Cancel differs from the default button's answer, OK, so a match in the next check proves
    // that the queue was used.
    toolkit.queueAnswer(MsgResult::Cancel);
    EXPECT_EQ(form.msgBox("a", MsgButtons::OKCancel, MsgIcon::Information, "Achtung:"),
              MsgResult::Cancel);
    // Queue empty: the default button answers.
    EXPECT_EQ(
        form.msgBox("b", MsgButtons::YesNoCancel, MsgIcon::Question, "t", MsgDefault::Button2),
        MsgResult::No);
    // No default button is passed here, and the first one, OK, answers.
    EXPECT_EQ(form.msgBox("c", MsgButtons::OKCancel, MsgIcon::Information, "t"), MsgResult::OK);
    toolkit.setPolicy([](const MessageBoxRequest&) { return MsgResult::Yes; });
    EXPECT_EQ(form.msgBox("d", MsgButtons::YesNo, MsgIcon::Critical, "t"), MsgResult::Yes);

    const auto& boxes = toolkit.messageBoxes();
    // ASSERT stops the test on a wrong count; the indexing below would otherwise read past the end
    // of the vector.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].request.text, "a");
    EXPECT_EQ(boxes[0].request.title, "Achtung:");
    EXPECT_EQ(boxes[0].request.icon, MsgIcon::Information);
    EXPECT_EQ(boxes[0].request.buttons, MsgButtons::OKCancel);
    EXPECT_EQ(boxes[0].answer, MsgResult::Cancel);
    EXPECT_EQ(boxes[1].request.defaultButton, MsgDefault::Button2);
    EXPECT_EQ(boxes[3].answer, MsgResult::Yes);
}

// A box is answered by what it is: an answer set for its identity wins over the policy, a
// queued answer over both; boxes of another identity, with the same title and buttons, are not
// touched by it.
TEST(ScriptedToolkit, AnswersABoxByItsIdentity) {
    ScriptedToolkit toolkit;
    CountingForm form(toolkit, "SalesStatistic");
    // The requests below default to Button2, which is No in a YesNoCancel box. A Yes can therefore
    // come just from this setting.
    toolkit.setAnswer(MessageId::FileExists, MsgResult::Yes);
    // Builds requests that differ in nothing but their id, so a different answer can't be due to
    // title, buttons or default.
    auto request = [](MessageId id) {
        MessageBoxRequest r;
        r.id = id;
        r.text = "x";
        r.buttons = MsgButtons::YesNoCancel;
        r.defaultButton = MsgDefault::Button2;
        r.title = "t";
        return r;
    };
    EXPECT_EQ(form.msgBox(request(MessageId::FileExists)), MsgResult::Yes);
    EXPECT_EQ(form.msgBox(request(MessageId::Unnamed)), MsgResult::No);  // the default button
    // Cancel is neither the identity's answer (Yes) nor the default (No), so the third box shows
    // which source won.
    toolkit.queueAnswer(MsgResult::Cancel);
    EXPECT_EQ(form.msgBox(request(MessageId::FileExists)), MsgResult::Cancel);
    ASSERT_EQ(toolkit.messageBoxes().size(), 3u);
    EXPECT_EQ(toolkit.messageBoxes()[0].request.id, MessageId::FileExists);
}

TEST(ScriptedToolkit, RefusingPolicyFailsOnAnyBox) {
    ScriptedToolkit toolkit;
    toolkit.setPolicy(ScriptedToolkit::refuseAll());
    CountingForm form(toolkit, "F");
    // The policy doesn't return an answer: its Failure passes through msgBox to the caller, even
    // for a box with a single OK button.
    EXPECT_THROW(form.msgBox("x", MsgButtons::OK, MsgIcon::Exclamation, "t"), Failure);
}

TEST(Toolkit, ButtonResultsAndTheCloseBox) {
    struct Case {
        MsgButtons buttons;
        MsgDefault which;
        MsgResult result;
    };
    // Buttons count from one in the order of the set's name: in YesNoCancel, Button1 is Yes and
    // Button3 is Cancel; in YesNo, Button2 is No.
    const Case cases[] = {
        {MsgButtons::OK, MsgDefault::Button1, MsgResult::OK},
        {MsgButtons::OKCancel, MsgDefault::Button2, MsgResult::Cancel},
        {MsgButtons::YesNoCancel, MsgDefault::Button1, MsgResult::Yes},
        {MsgButtons::YesNoCancel, MsgDefault::Button3, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgDefault::Button2, MsgResult::No},
    };
    for (const Case& c : cases) EXPECT_EQ(Toolkit::buttonResult(c.buttons, c.which), c.result);
    EXPECT_EQ(Toolkit::closeResult(MsgButtons::OKCancel), MsgResult::Cancel);
    EXPECT_EQ(Toolkit::closeResult(MsgButtons::YesNoCancel), MsgResult::Cancel);
    // With no Cancel button in the set, closing the box counts as its one button, OK.
    EXPECT_EQ(Toolkit::closeResult(MsgButtons::OK), MsgResult::OK);
}

TEST(ScriptedToolkit, ShowModalLoadsRunsTheScriptAndUnloads) {
    ScriptedToolkit toolkit;
    CountingForm owner(toolkit, "SalesStatistic");
    CountingForm dialog(toolkit, "AddrAuswahl");
    std::vector<std::string> seen;
    // The script is keyed by the form's name and runs inside showModal, between load and unload,
    // so it finds the form loaded.
    toolkit.whenShown("AddrAuswahl", [&](Form& f) {
        seen.push_back(f.name() + (f.isLoaded() ? " loaded" : " not loaded"));
    });
    // Must be set before showModal, because the record keeps the pointer as it was at the moment
    // of showing.
    toolkit.setMousePointer(MousePointer::Hourglass);
    dialog.showModal(owner);
    EXPECT_EQ(seen, (std::vector<std::string>{"AddrAuswahl loaded"}));
    EXPECT_EQ(dialog.loads, 1);
    EXPECT_EQ(dialog.unloads, 1);
    EXPECT_FALSE(dialog.isLoaded());
    ASSERT_EQ(toolkit.modalShows().size(), 1u);
    EXPECT_EQ(toolkit.modalShows()[0].ownerFormName, "SalesStatistic");
    EXPECT_EQ(toolkit.modalShows()[0].pointerAtShow, MousePointer::Hourglass);
    // The owner is absent: showing a dialog over it doesn't unload it.
    EXPECT_EQ(toolkit.unloadedForms(), (std::vector<std::string>{"AddrAuswahl"}));

    // Without a script the form is loaded and closed at once; the script queue is used up.
    dialog.showModal(hostapi::WindowRef{});
    // Still one entry: a script serves a single show, and the second showModal found none left.
    EXPECT_EQ(seen.size(), 1u);
    // An unloaded form can be shown again, and its load hook then runs anew.
    EXPECT_EQ(dialog.loads, 2);
}

TEST(ScriptedToolkit, AFailingScriptStillClosesTheForm) {
    ScriptedToolkit toolkit;
    CountingForm form(toolkit, "F");
    toolkit.whenShown("F", [](Form&) { throw std::runtime_error("user script failed"); });
    // The script's exception reaches the caller with its own type, after the form has been
    // unloaded on the way out.
    EXPECT_THROW(form.showModal(hostapi::WindowRef{}), std::runtime_error);
    EXPECT_FALSE(form.isLoaded());
    EXPECT_EQ(form.unloads, 1);
}

TEST(Form, LoadsOnceAndAFormUnloadedByItsLoadIsNotShown) {
    ScriptedToolkit toolkit;
    CountingForm form(toolkit, "F");
    form.load();
    // A repeated load() on a loaded form, like the repeated unload() below, doesn't reach the
    // hook.
    form.load();
    EXPECT_EQ(form.loads, 1);
    form.unload();
    form.unload();
    EXPECT_EQ(form.unloads, 1);

    CountingForm quitter(toolkit, "Q");
    // Has to be set before showModal, which does the loading itself.
    quitter.unloadInLoad = true;
    bool scriptRan = false;
    toolkit.whenShown("Q", [&](Form&) { scriptRan = true; });
    quitter.showModal(hostapi::WindowRef{});
    EXPECT_FALSE(scriptRan);
    // The one unload is the form's own, from within onLoad; showModal doesn't add a second for a
    // form that is already gone.
    EXPECT_EQ(quitter.unloads, 1);
}

TEST(Hourglass, TheDefaultPointerComesBackAlsoAfterAFailure) {
    ScriptedToolkit toolkit;
    try {
        // Lives in the try block, so unwinding destroys it before the handler is entered, and its
        // destructor puts the pointer back.
        Hourglass hourglass(toolkit);
        EXPECT_EQ(toolkit.mousePointer(), MousePointer::Hourglass);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(toolkit.mousePointer(), MousePointer::Default);
    // Two entries, one from the constructor and one from the destructor; the pointer's initial
    // Default isn't recorded as a change.
    EXPECT_EQ(toolkit.pointerChanges(),
              (std::vector<MousePointer>{MousePointer::Hourglass, MousePointer::Default}));
}

}  // namespace
}  // namespace velmora::ui
