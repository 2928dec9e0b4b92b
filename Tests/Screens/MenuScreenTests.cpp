// The settings menu: its list and the three editors behind it.
#include "MenuScreen.h"
#include "ScreenLoop.h"

namespace {

using Beeps = std::vector<fakes::Beep>;

// Fixture for the menu tests. Both helpers end by draining the beeps, so a test sees just the
// beeps of its own key presses.
class Menu : public ScreenTest {
 protected:
  // Turns RES2 to the menu from binary mode; the menu's first pass has run.
  void openMenu() {
    // The first pass after the turn still runs the calculator, which hands over by returning the
    // menu; only the second pass calls the menu itself.
    enter(0);
    fakes::setSelector(3);
    loop.pass();
    loop.pass();
    fakes::takeBeeps();
  }

  // Opens the item `forward` steps after "dura" and drops the beeps so far.
  void openEditor(int forward) {
    // S14 steps forward, so 0, 1 and 2 steps reach "dura", "fre1" and "fre2"; S13 then opens the
    // item. The extra pass after the tap makes sure the editor's value is on the display, which
    // the closing test reads without a step in between.
    openMenu();
    for (int i = 0; i < forward; i++) loop.tap(BUTTON_S14);
    loop.tap(BUTTON_S13);
    loop.pass();
    fakes::takeBeeps();
  }
};

TEST_F(Menu, OpensOnDuraWithTheRightmostPointAndDropsThePendingPress) {
  enter(0);
  fakes::setSelector(3);
  loop.pass();
  // This is the menu's first call, and it arrives with a press that would normally step to "fre1".
  // The name staying at "dura." and the silence show that the event was discarded.
  EXPECT_EQ(loop.pass(BUTTON_S14, BUTTON_PRESSING), MENU_SCREEN);
  EXPECT_EQ(fakes::shown(), "dura.");
  EXPECT_TRUE(fakes::takeBeeps().empty());
}

TEST_F(Menu, ListStepsBothWaysAndWrapsAround) {
  struct Case {
    std::vector<ButtonCode> keys;
    const char* shown;
  };
  // The list is a ring of "dura", "fre1", "fre2", with S14 going forward and S15 back. Two steps
  // back from "dura" pass "fre2" and end on "fre1"; three steps either way return to the start.
  const Case cases[] = {
      {{BUTTON_S15}, "fre2."},
      {{BUTTON_S14}, "fre1."},
      {{BUTTON_S14, BUTTON_S14}, "fre2."},
      {{BUTTON_S14, BUTTON_S14, BUTTON_S14}, "dura."},
      {{BUTTON_S15, BUTTON_S15}, "fre1."},
      {{BUTTON_S15, BUTTON_S15, BUTTON_S15}, "dura."},
      {{BUTTON_S15, BUTTON_S14}, "dura."},
  };
  for (const Case& c : cases) {
    fakes::reset();
    // fakes::reset() does not touch the loop, which would otherwise still be in the menu from the
    // previous case. Both have to start over before the menu is opened again.
    loop = ScreenLoop();
    openMenu();
    for (ButtonCode key : c.keys) loop.tap(key);
    EXPECT_EQ(fakes::shown(), c.shown) << c.keys.size();
    // The parentheses build a vector of that many equal beeps. One per tap means that the release
    // adds none.
    EXPECT_EQ(fakes::takeBeeps(), Beeps(c.keys.size(), {500.0F, 100}));
  }
}

TEST_F(Menu, ListKeysActWhenPressedAndEveryOtherKeyAnswersInTheInactiveTone) {
  // The first matching rule wins, so S13 to S15 take the active answer although the 0xFFFF rule
  // covers them too. States without a rule must stay silent and leave the display alone.
  expectKeyMap(
      [](ScreenLoop& person) {
        // One pass leaves the calculator and one uses up the menu's first call, which drops its
        // event. The tap then moves the list to "fre1", so a key that wrongly reset the list would
        // change the display.
        fakes::setSelector(3);
        person.pass();
        person.pass();
        person.tap(BUTTON_S14);
      },
      {{BUTTON_S13 | BUTTON_S14 | BUTTON_S15, BUTTON_PRESSING, Answer::ACTIVE},
       {0xFFFF, BUTTON_PRESSING, Answer::INACTIVE}});
}

TEST_F(Menu, InactiveToneOfZeroAnswersOtherKeysWithSilence) {
  // A tone of 0 Hz is still started, so one silent beep is expected rather than an empty list.
  appSettings.inactiveButtonSoundFrequency = 0;
  openMenu();
  loop.tap(BUTTON_S3);
  EXPECT_EQ(fakes::takeBeeps(), (Beeps{{0.0F, 100}}));
}

TEST_F(Menu, HeldKeyActsOnceAtTheStartOfThePress) {
  openMenu();
  // The step comes with the first state of the press; the two later states of the same hold must
  // neither step again nor beep.
  loop.pass(BUTTON_S14, BUTTON_PRESSING);
  EXPECT_EQ(fakes::shown(), "fre1.");
  loop.pass(BUTTON_S14, BUTTON_LONGPRESSING);
  loop.pass(BUTTON_S14, BUTTON_LONGPRESSED);
  EXPECT_EQ(fakes::shown(), "fre1.");
  EXPECT_EQ(fakes::takeBeeps().size(), 1U);
}

TEST_F(Menu, OpeningPressRedrawsTheNameAndNeverReachesTheEditor) {
  openMenu();
  // S13 also closes an editor, so if this press reached the editor as well, it would shut at once.
  // The value appears only after the press is over, and without a second beep.
  loop.pass(BUTTON_S13, BUTTON_PRESSING);
  EXPECT_EQ(fakes::shown(), "dura.");
  EXPECT_EQ(fakes::takeBeeps(), (Beeps{{500.0F, 100}}));
  loop.pass(BUTTON_S13, BUTTON_PRESSED);
  loop.pass();
  EXPECT_EQ(fakes::shown(), "0100.");
  EXPECT_TRUE(fakes::takeBeeps().empty());
}

// One editor, keyed from its opening: after each key, the value shown and
// the beep heard.
struct EditorStep {
  ButtonCode key;
  const char* shown;
  fakes::Beep beep;
};

// The steps of a case build on each other: each key acts on the value the previous one left.
// `start` lists the duration, then the active and the inactive frequency.
struct EditorCase {
  const char* name;
  int forward;  // list steps from "dura"
  AppSettings start;
  std::vector<EditorStep> steps;
};

TEST_F(Menu, EditorsStepClampAndBeepAtTheNewValue) {
  // A step is 25 for "dura", 100 for "fre1" and 50 for "fre2", limited to 0..250 for the duration
  // and 0..1000 for the frequencies. From 30, one step down gives 5 and the next would give -20,
  // so it stops at 0; 980 + 50 stops at 1000. A key at the limit still beeps. The beep uses the
  // value just set, and "fre2" sounds in the inactive tone so that the setting being edited is
  // heard.
  const EditorCase cases[] = {
      {"dura up to 250",
       0,
       {100, 500, 250},
       {{BUTTON_S15, "0125.", {500.0F, 125}},
        {BUTTON_S15, "0150.", {500.0F, 150}},
        {BUTTON_S15, "0175.", {500.0F, 175}},
        {BUTTON_S15, "0200.", {500.0F, 200}},
        {BUTTON_S15, "0225.", {500.0F, 225}},
        {BUTTON_S15, "0250.", {500.0F, 250}},
        {BUTTON_S15, "0250.", {500.0F, 250}}}},
      {"dura down to 0",
       0,
       {30, 500, 250},
       {{BUTTON_S14, "0005.", {500.0F, 5}},
        {BUTTON_S14, "0000.", {500.0F, 0}},
        {BUTTON_S14, "0000.", {500.0F, 0}}}},
      {"fre1 up to 1000",
       1,
       {100, 500, 250},
       {{BUTTON_S15, "0600.", {600.0F, 100}},
        {BUTTON_S15, "0700.", {700.0F, 100}},
        {BUTTON_S15, "0800.", {800.0F, 100}},
        {BUTTON_S15, "0900.", {900.0F, 100}},
        {BUTTON_S15, "1000.", {1000.0F, 100}},
        {BUTTON_S15, "1000.", {1000.0F, 100}}}},
      {"fre1 down to 0",
       1,
       {100, 150, 250},
       {{BUTTON_S14, "0050.", {50.0F, 100}}, {BUTTON_S14, "0000.", {0.0F, 100}}}},
      {"fre2 down to 0, the last beep silent",
       2,
       {100, 500, 250},
       {{BUTTON_S14, "0200.", {200.0F, 100}},
        {BUTTON_S14, "0150.", {150.0F, 100}},
        {BUTTON_S14, "0100.", {100.0F, 100}},
        {BUTTON_S14, "0050.", {50.0F, 100}},
        {BUTTON_S14, "0000.", {0.0F, 100}},
        {BUTTON_S14, "0000.", {0.0F, 100}}}},
      {"fre2 up to 1000", 2, {100, 500, 980}, {{BUTTON_S15, "1000.", {1000.0F, 100}}}},
  };
  for (const EditorCase& c : cases) {
    fakes::reset();
    loop = ScreenLoop();
    // The start values go in after the reset, which restores the defaults, and before the editor
    // opens and draws them.
    appSettings = c.start;
    openEditor(c.forward);
    for (const EditorStep& step : c.steps) {
      loop.tap(step.key);
      EXPECT_EQ(fakes::shown(), step.shown) << c.name;
      EXPECT_EQ(fakes::takeBeeps(), Beeps{step.beep}) << c.name << " at " << step.shown;
    }
  }
}

TEST_F(Menu, EditorChangesOnlyItsOwnSetting) {
  struct Case {
    int forward;
    AppSettings after;  // one step up from the defaults
  };
  // All three fields are compared, so an editor that wrote to a neighbouring setting would fail
  // here. The step sizes differ, as 125, 600 and 300 show.
  const Case cases[] = {{0, {125, 500, 250}}, {1, {100, 600, 250}}, {2, {100, 500, 300}}};
  for (const Case& c : cases) {
    fakes::reset();
    loop = ScreenLoop();
    openEditor(c.forward);
    loop.tap(BUTTON_S15);
    EXPECT_EQ(appSettings.buttonSoundDuration, c.after.buttonSoundDuration) << c.forward;
    EXPECT_EQ(appSettings.activeButtonSoundFrequency, c.after.activeButtonSoundFrequency) << c.forward;
    EXPECT_EQ(appSettings.inactiveButtonSoundFrequency, c.after.inactiveButtonSoundFrequency) << c.forward;
  }
}

TEST_F(Menu, EditorClosesWithItsToneDrawsNothingThenTheListReturnsOnTheSameItem) {
  struct Case {
    int forward;
    const char* value;
    const char* name;
    fakes::Beep closing;
  };
  const Case cases[] = {
      {0, "0100.", "dura.", {500.0F, 100}},
      {1, "0500.", "fre1.", {500.0F, 100}},
      {2, "0250.", "fre2.", {250.0F, 100}},
  };
  // The closing press leaves the value on the display and beeps in the tone of the edited item,
  // which is 250 Hz for "fre2" and 500 Hz for the others. The list draws on the following pass,
  // here the one that carries the release.
  for (const Case& c : cases) {
    fakes::reset();
    loop = ScreenLoop();
    openEditor(c.forward);
    loop.pass(BUTTON_S13, BUTTON_PRESSING);
    EXPECT_EQ(fakes::shown(), c.value) << c.name;
    EXPECT_EQ(fakes::takeBeeps(), Beeps{c.closing}) << c.name;
    loop.pass(BUTTON_S13, BUTTON_PRESSED);
    EXPECT_EQ(fakes::shown(), c.name);
  }
}

TEST_F(Menu, ClosingBeepOfFre2AtZeroIsSilent) {
  // One step of 50 brings the tone to 0. The two silent beeps come from that step and from the
  // closing press, since openEditor() has dropped the earlier ones.
  appSettings.inactiveButtonSoundFrequency = 50;
  openEditor(2);
  loop.tap(BUTTON_S14);
  loop.tap(BUTTON_S13);
  EXPECT_EQ(fakes::takeBeeps(), (Beeps{{0.0F, 100}, {0.0F, 100}}));
}

TEST_F(Menu, EditorIgnoresOtherKeysReleasesAndLongPresses) {
  openEditor(1);
  // One editor stays open through all combinations, so a single wrong reaction would show in the
  // value or in the beeps collected at the end. The three presses that do act are skipped.
  for (ButtonCode key : ALL_KEYS) {
    for (ButtonState state : REPORTED_STATES) {
      const bool acts =
          state == BUTTON_PRESSING && (key == BUTTON_S13 || key == BUTTON_S14 || key == BUTTON_S15);
      if (acts) continue;
      loop.pass(key, state);
      EXPECT_EQ(fakes::shown(), "0500.") << keyName(key) << " " << stateName(state);
    }
  }
  EXPECT_TRUE(fakes::takeBeeps().empty());
  EXPECT_EQ(appSettings.activeButtonSoundFrequency, 500);
}

TEST_F(Menu, LeavingWithAnEditorOpenKeepsTheChangesAndComingBackOpensDura) {
  openEditor(1);
  // This beep is not taken, so it is still in the list when the end of the test looks at the last
  // beep only.
  loop.tap(BUTTON_S15);
  fakes::setSelector(0);
  // The selector has already moved when the press arrives, so the press is not applied: the
  // setting stays at 600 instead of going to 700.
  EXPECT_EQ(loop.pass(BUTTON_S15, BUTTON_PRESSING), CALC_SCREEN);
  EXPECT_EQ(appSettings.activeButtonSoundFrequency, 600);
  EXPECT_EQ(fakes::shown(), "0600");  // point out, nothing else drawn
  loop.pass();
  EXPECT_EQ(fakes::shown(), "0.000");

  fakes::setSelector(3);
  loop.pass();
  loop.pass();
  EXPECT_EQ(fakes::shown(), "dura.");
  // Reaching "fre1" with one step shows that the list began at "dura" again and not at the item
  // left open. The beep at 600 Hz shows that the kept setting is in use.
  loop.tap(BUTTON_S14);
  EXPECT_EQ(fakes::shown(), "fre1.");
  EXPECT_EQ(fakes::takeBeeps().back(), (fakes::Beep{600.0F, 100}));
}

TEST_F(Menu, SelectorAlreadyOffTheMenuOnTheFirstCallLightsAndPutsOutThePoint) {
  // The menu is called directly, without the loop, to meet a selector that has moved on before its
  // first call. The digits keep their power-up 8s because no name is drawn.
  ButtonEvent slot{BUTTON_S14, BUTTON_PRESSING};
  fakes::setSelector(2);
  EXPECT_EQ(MenuScreen(CALC_SCREEN, &slot), CALC_SCREEN);
  EXPECT_EQ(fakes::shown(), "8888");
  EXPECT_TRUE(fakes::takeBeeps().empty());
}

}  // namespace
