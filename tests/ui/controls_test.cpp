// The simple controls: which changes notify the view and which run the form's handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/failure.h"
#include "ui/check_box.h"
#include "ui/command_button.h"
#include "ui/control_array.h"
#include "ui/date_box.h"
#include "ui/drop_down.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/option_button.h"
#include "ui/option_group.h"
#include "ui/tab_control.h"
#include "ui/text_box.h"
#include "ui/toolbar.h"

namespace velmora::ui {
namespace {

// Collects the notifications of one control.
struct Changes {
    // Kept in order of arrival with repeats, and the tests compare the whole list, so a surplus
    // notification fails a test just as a missing one does.
    std::vector<Change> seen;
    void watch(Control& control) {
        // The observer holds this object's address and is not removed again, so a Changes must
        // stay where it is for as long as the watched control may still notify.
        control.observe([this](Change change) { seen.push_back(change); });
    }
};

// Whether the program or the user changes the value makes no difference to Click; what counts is
// that the value really changes.
TEST(CheckBox, EveryChangeOfTheValueRunsClickWhoeverMadeIt) {
    CheckBox box;
    Changes changes;
    changes.watch(box);
    int clicks = 0;
    box.onClick = [&] { ++clicks; };

    box.setValue(kChecked);  // by the program
    EXPECT_EQ(clicks, 1);
    // The box is checked already, so this call adds neither a Click nor an entry in `changes`;
    // that is why three calls leave two of each.
    box.setValue(kChecked);  // no change, no Click
    EXPECT_EQ(clicks, 1);
    box.userClick();  // by the user
    EXPECT_EQ(box.value(), kUnchecked);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(changes.seen, (std::vector<Change>{Change::Value, Change::Value}));

    box.setEnabled(false);
    box.userClick();
    EXPECT_EQ(box.value(), kUnchecked);
    EXPECT_EQ(clicks, 2);
    // The box is still disabled here, which stopped the user's click above; the program's call is
    // judged by its value, and 3 is refused with a Failure.
    EXPECT_THROW(box.setValue(3), Failure);
}

TEST(CheckBox, ClickSeesTheNewValue) {
    CheckBox box;
    int16_t seen = -1;
    // The handler reads the value back from the box, so the box has to store the new value before
    // it calls onClick; the other way round would record the old one.
    box.onClick = [&] { seen = box.value(); };
    box.userClick();
    EXPECT_EQ(seen, kChecked);
}

// The handlers note their button's index, so `clicks` shows both which buttons ran Click and in
// what order.
TEST(OptionButton, SelectingOneClearsTheOthersAndRunsItsClick) {
    ControlArray<OptionButton, 3> opt("optExport");
    OptionGroup group;
    std::vector<int> clicks;
    for (auto& button : opt) {
        group.add(button);
        // Copied into the handler by value, because this local ends with each pass of the loop
        // while the handler lives on.
        const int index = button.index();
        button.onClick = [&clicks, index] { clicks.push_back(index); };
    }
    opt[0].setValue(true);
    opt[2].userClick();
    EXPECT_FALSE(opt[0].value());
    EXPECT_TRUE(opt[2].value());
    // The group hands back the address of the array's own element, so it refers to the buttons
    // rather than to copies of them.
    EXPECT_EQ(group.selected(), &opt[2]);
    // Selecting the selected one runs Click again; the cleared ones never run it.
    opt[2].setValue(true);
    // 0 comes from the program's setValue, the first 2 from the user's click and the second 2 from
    // selecting button 2 again. Button 0 was cleared in between without adding an entry.
    EXPECT_EQ(clicks, (std::vector<int>{0, 2, 2}));

    // Clearing the selected button leaves the group with no selection at all and runs no Click, so
    // the count stays at 3.
    opt[2].setValue(false);
    EXPECT_EQ(group.selected(), nullptr);
    EXPECT_EQ(clicks.size(), 3u);

    opt[1].setEnabled(false);
    opt[1].userClick();
    EXPECT_FALSE(opt[1].value());
}

TEST(OptionButton, ClearedButtonNotifiesItsView) {
    OptionButton a, b;
    OptionGroup group;
    group.add(a);
    group.add(b);
    a.setValue(true);
    // Watching starts after `a` has been selected, so the one notification expected can only come
    // from `b` taking the selection away.
    Changes changes;
    changes.watch(a);
    b.setValue(true);
    EXPECT_EQ(changes.seen, (std::vector<Change>{Change::Value}));
}

// The elements share one name and differ by index. Two elements have the indexes 0 and 1, so 2 is
// refused, and with std::out_of_range rather than the controls' Failure.
TEST(ControlArray, ElementsKnowNameAndIndex) {
    ControlArray<TextBox, 2> txtPLZ("txtPLZ");
    EXPECT_EQ(txtPLZ[1].name(), "txtPLZ");
    EXPECT_EQ(txtPLZ[1].index(), 1);
    EXPECT_THROW(txtPLZ[2], std::out_of_range);
}

// Both ways of setting the text notify the view, but onChange runs for the user's alone: two
// notifications against one handler call.
TEST(TextBox, ProgramChangesNotifyUserChangesRunTheHandlers) {
    TextBox box;
    Changes changes;
    changes.watch(box);
    int changed = 0;
    box.onChange = [&] { ++changed; };
    box.setText("10115");
    EXPECT_EQ(changed, 0);
    box.userSetText("10117");
    EXPECT_EQ(box.text(), "10117");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(changes.seen, (std::vector<Change>{Change::Value, Change::Value}));

    // Read-only turns the user's text away, so the text stays as the last accepted entry left it.
    box.setReadOnly(true);
    box.userSetText("x");
    EXPECT_EQ(box.text(), "10117");
}

TEST(TextBox, KeyPressMayReplaceOrSwallowTheKey) {
    TextBox box;
    EXPECT_EQ(box.userKeyPress('a'), 'a');  // without a handler every key passes
    // The handler gets the key by reference, and what it leaves there is the result: 'a' is 97,
    // less 32 gives 65, which is 'A'; 0 means the key is swallowed.
    box.onKeyPress = [](int16_t& key) { key = key == 'x' ? 0 : static_cast<int16_t>(key - 32); };
    EXPECT_EQ(box.userKeyPress('a'), 'A');
    EXPECT_EQ(box.userKeyPress('x'), 0);
    box.setEnabled(false);
    // With the handler still set, 'a' would come back as 'A'; the 0 shows that a disabled box
    // drops the key whatever the handler would make of it.
    EXPECT_EQ(box.userKeyPress('a'), 0);
}

// Each of the three presses uses a different button, so the recorded list tells which of them got
// through: the right button's, made while the box was enabled and visible.
TEST(TextBox, MouseDownOnlyOnAnEnabledVisibleBox) {
    TextBox box;
    std::vector<int16_t> buttons;
    box.onMouseDown = [&](int16_t button, int16_t, float, float) { buttons.push_back(button); };
    box.userMouseDown(kRightButton);
    box.setEnabled(false);
    box.userMouseDown(kLeftButton);
    // Enabled again so that being hidden is the only thing that can stop the next press.
    box.setEnabled(true);
    box.setVisible(false);
    box.userMouseDown(kMiddleButton);
    EXPECT_EQ(buttons, (std::vector<int16_t>{kRightButton}));
}

// userClick returns whether the press was accepted, so a caller can tell a disabled button from
// one whose handler ran.
TEST(CommandButton, ADisabledButtonCannotBePressed) {
    CommandButton button;
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    EXPECT_TRUE(button.userClick());
    button.setEnabled(false);
    EXPECT_FALSE(button.userClick());
    EXPECT_EQ(clicks, 1);
}

// Five calls give three notifications: the button is enabled from the start, and the second
// caption equals the first.
TEST(Control, SettingTheSameStateNotifiesNothing) {
    CommandButton button;
    Changes changes;
    changes.watch(button);
    button.setEnabled(true);
    button.setCaption("&Exportieren");
    button.setCaption("&Exportieren");
    button.setToolTip("t");
    button.setVisible(false);
    EXPECT_EQ(changes.seen,
              (std::vector<Change>{Change::Caption, Change::ToolTip, Change::Visible}));
}

TEST(Control, AnObserverMayRemoveItselfWhileNotified) {
    Label label;
    int calls = 0;
    // Declared before the observer and captured by reference, because the id is known only once
    // observe returns; the observer first runs later, when the caption is set.
    Control::ObserverId id = 0;
    id = label.observe([&](Change) {
        ++calls;
        label.unobserve(id);
    });
    label.setCaption("a");
    // This second change finds no observer any more, so the count stays at 1.
    label.setCaption("b");
    EXPECT_EQ(calls, 1);
}

TEST(DateBox, HoldsADayNumberZeroMeansEmpty) {
    DateBox box;
    int changed = 0;
    box.onChange = [&] { ++changed; };
    EXPECT_FALSE(box.hasDate());
    // 38353 is 1 January 2005, the day the next test gets from the typed month "01.2005". Set by
    // the program, it does not run onChange.
    box.setValue(38353);
    EXPECT_TRUE(box.hasDate());
    EXPECT_EQ(changed, 0);
    box.userSetValue(0);
    EXPECT_FALSE(box.hasDate());
    EXPECT_EQ(changed, 1);
    // A negative number leaves the box empty with the value 0 instead of being kept as a day.
    box.setValue(-5);
    EXPECT_EQ(box.value(), 0);
}

// `changed` counts the user's entries that alter the box: the month makes 1, the impossible date
// 2, its repetition adds none, and the blanks make 3.
TEST(DateBox, KeepsATypedTextThatIsNoDate) {
    DateBox box;
    int changed = 0;
    box.onChange = [&] { ++changed; };
    box.userSetText("01.2005");  // a month is its first day
    EXPECT_EQ(box.value(), 38353);
    EXPECT_FALSE(box.holdsNoDateText());
    box.userSetText("31.02.2005");
    // The value is 0 as in an empty box, so the value alone cannot tell the two apart; the typed
    // text still can.
    EXPECT_EQ(box.value(), 0);
    EXPECT_EQ(box.typedText(), "31.02.2005");
    EXPECT_EQ(changed, 2);
    box.userSetText("31.02.2005");  // the same again changes nothing
    EXPECT_EQ(changed, 2);
    // Blanks count as an empty box, not as a wrong date, yet they replace the earlier text and so
    // count as a change.
    box.userSetText("  ");
    EXPECT_FALSE(box.holdsNoDateText());
    EXPECT_EQ(changed, 3);
    box.userSetText("morgen");
    box.setValue(38353);  // the program's date replaces the text
    EXPECT_FALSE(box.holdsNoDateText());
    box.setEnabled(false);
    // A disabled box ignores the user's text, so the date set by the program remains.
    box.userSetText("morgen");
    EXPECT_EQ(box.value(), 38353);
}

TEST(ListBox, RemovingFromAnEmptyListFails) {
    ListBox list;
    EXPECT_THROW(list.removeLast(), Failure);
    list.addItem("a");
    list.addItem("b");
    list.addItem("c");
    list.setListIndex(2);
    // "c" was selected at index 2; with "a" gone it stands at index 1, and the selection follows
    // the line rather than keeping its number.
    list.removeItem(0);  // the selection moves up with its line
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_EQ(list.item(1), "c");
    list.removeLast();  // the selected line goes: no selection
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(list.items(), (std::vector<std::string>{"b"}));
    // Only "b" is left, at index 0, so index 1 is past the end and is refused.
    EXPECT_THROW(list.setListIndex(1), Failure);
    list.clear();
    EXPECT_EQ(list.listCount(), 0);
}

// The list is empty and unchanged, and still the request is counted and passed on as one Repaint,
// since refresh asks for painting and not for new content.
TEST(ListBox, RefreshAsksTheViewToPaint) {
    ListBox list;
    Changes changes;
    changes.watch(list);
    list.refresh();
    EXPECT_EQ(list.refreshRequests(), 1);
    EXPECT_EQ(changes.seen, (std::vector<Change>{Change::Repaint}));
}

// onClick receives the page being left. Page 0 is current at first, and the two refused user
// selections leave it so.
TEST(TabControl, TheUserReachesOnlyShownEnabledPages) {
    TabControl tabs(3);
    std::vector<int32_t> previous;
    tabs.onClick = [&](int32_t p) { previous.push_back(p); };
    tabs.setTabCaption(2, "Exportfortschritt");
    tabs.setTabVisible(2, false);
    tabs.setTabEnabled(1, false);
    tabs.userSelectTab(2);
    tabs.userSelectTab(1);
    EXPECT_EQ(tabs.tab(), 0);
    tabs.setTab(2);  // the program may select a hidden page
    EXPECT_EQ(tabs.tab(), 2);
    tabs.userSelectTab(0);
    EXPECT_EQ(tabs.tab(), 0);
    // The one entry is page 2, left by the user's last selection; the program's setTab away from
    // page 0 ran no handler.
    EXPECT_EQ(previous, (std::vector<int32_t>{2}));
    EXPECT_EQ(tabs.tabCaption(2), "Exportfortschritt");
    EXPECT_THROW(tabs.setTab(3), Failure);
}

TEST(Toolbar, ButtonsAreNumberedFromOneAndToldApartByKey) {
    Toolbar bar;
    bar.addButton({"NEU", "Abbruch"});
    bar.addButton({"EDIT", "OK"});
    std::vector<std::string> keys;
    bar.onButtonClick = [&](const ToolbarButton& b) { keys.push_back(b.key); };
    bar.userClickButton(2);
    bar.setButtonEnabled(1, false);
    bar.userClickButton(1);
    EXPECT_EQ(keys, (std::vector<std::string>{"EDIT"}));
    // Because numbering starts at 1, buttonNumber can return 0 for a key that does not exist.
    EXPECT_EQ(bar.buttonNumber("NEU"), 1);
    EXPECT_EQ(bar.buttonNumber("X"), 0);
    EXPECT_THROW(bar.button(3), Failure);
}

TEST(DropDown, RowsSplitAtTheSeparatorAndTheTextIsTheDataColumn) {
    DropDown combo;
    combo.setColumns({"Field", "FName"});
    combo.setFieldSeparator("|");
    combo.addItem("AnspName|Name");
    // Three parts for two columns: column 1 still reads "Plz", so the surplus part does not run
    // into it.
    combo.addItem("AdrePLZ|Plz|extra");
    EXPECT_EQ(combo.cell(1, 1), "Plz");
    int clicks = 0;
    combo.onClick = [&] { ++clicks; };
    combo.userChoose(1);
    // The text comes from column 0 of the chosen row, not from the readable name beside it.
    EXPECT_EQ(combo.text(), "AdrePLZ");
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace velmora::ui
