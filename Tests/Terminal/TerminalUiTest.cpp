// The live view in a pseudo-terminal: what a person sees and what typing does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "FakeTarget.h"
#include "PtySession.h"
#include "ScreenDigits.h"
#include "TerminalUi.h"

namespace {

using testsupport::FakeTarget;
using testterm::digitsOnScreen;
using testterm::PtySession;
using testterm::ScreenEmulator;

// The text is captured by value, because the predicate is called again and again during a wait,
// after the caller's argument may be gone. The whole reading must be equal, point included, so
// "0.311" and "03.11" are told apart.
auto showsDigits(const std::string& text) {
  return [text](const ScreenEmulator& screen) { return digitsOnScreen(screen) == text; };
}

auto showsText(const std::string& text) {
  return [text](const ScreenEmulator& screen) { return screen.text().find(text) != std::string::npos; };
}

// Called from inside the session's function, so that the target lives in the process that runs the
// view. The halt time is in virtual microseconds: 200'000 is shown as 0.200 s. Without one the
// fake keeps running.
int runFake(std::optional<board::TimeUs> haltAt = std::nullopt) {
  FakeTarget target(FakeTarget::KeyEcho{haltAt});
  return terminal::runTerminalUi(target, {});
}

// Both values are also the emulator's starting state, so call this after a wait has seen the view
// drawn and after waitExit has seen it end.
void expectRestored(const ScreenEmulator& screen) {
  EXPECT_FALSE(screen.alternateScreen());
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(TerminalUi, ShowsTheBoardAndTypingPressesKeysAndTurnsKnobs) {
  PtySession session([] { return runFake(); });
  ASSERT_TRUE(session.waitFor(showsDigits("-.---"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("RES2 pos [0] 1  2  3   raw 3583"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("RES1 pos [0] 1   raw 3071"))) << session.screen().text();

  // In the expected readings the first two digits follow the key number, and the third is 0 for a
  // short press and 1 for a held one: key 7 gives 0, 7, 0 and a held S15 gives 1, 5, 1.
  session.type("7");  // a short press, like a finger's
  ASSERT_TRUE(session.waitFor(showsDigits("0.701"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("Buzzer off, last 500.00 Hz 100 ms"))) << session.screen().text();

  session.type("A");  // the Shift form holds S15 past the long-press time
  ASSERT_TRUE(session.waitFor(showsDigits("1.511"))) << session.screen().text();
  session.type("h3");  // the hold prefix does the same for a digit
  ASSERT_TRUE(session.waitFor(showsDigits("0.311"))) << session.screen().text();

  // The digits stay 0311 and just the point moves, from digit 0 to digit 1. One turn lowers the
  // raw reading of RES2 by 1024, from 3583 to 2559; that of RES1 below falls by 2048.
  session.type("]");
  ASSERT_TRUE(session.waitFor(showsDigits("03.11"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("RES2 pos  0 [1] 2  3   raw 2559"))) << session.screen().text();
  session.type("}");
  ASSERT_TRUE(session.waitFor(showsText("RES1 pos  0 [1]  raw 1023"))) << session.screen().text();

  session.type("q");
  EXPECT_EQ(session.waitExit(), 0);
  expectRestored(session.screen());
}

// Two different answers are expected: + is a known key that the current mode lacks, while x is
// bound to nothing.
TEST(TerminalUi, SaysWhyAKeyDoesNothing) {
  PtySession session([] { return runFake(); });
  ASSERT_TRUE(session.waitFor(showsDigits("-.---"))) << session.screen().text();
  session.type("+");  // the point on digit 0 reads as binary mode
  ASSERT_TRUE(session.waitFor(showsText("+ has no key in binary mode"))) << session.screen().text();
  session.type("x");
  ASSERT_TRUE(session.waitFor(showsText("key x does nothing"))) << session.screen().text();
  session.type("q");
  EXPECT_EQ(session.waitExit(), 0);
}

TEST(TerminalUi, AHaltShowsItsReasonAndIsRepeatedAfterTheTerminalIsBack) {
  PtySession session([] { return runFake(200'000); });
  ASSERT_TRUE(session.waitFor(showsText("HALTED at t 0.200 s: Error_Handler called from the fake firmware")))
      << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("Mode: halted (the processor has stopped)")))
      << session.screen().text();
  // A halt does not close the view by itself; the reason stays readable until the person quits.
  session.type("q");
  EXPECT_EQ(session.waitExit(), terminal::kHaltedExitCode) << "a halted run is no success";
  expectRestored(session.screen());
  // Searched after the exit, when the normal screen is back: what the alternate screen showed is
  // no longer there, so the reason has to be printed a second time.
  EXPECT_NE(session.screen().text().find("the processor halted at t = 0.200 s: Error_Handler"),
            std::string::npos)
      << session.screen().text();
}

// A reason longer than the terminal is wide takes as many lines as it needs
// over the whole width, and the layout below it moves down.
TEST(TerminalUi, ALongHaltReasonIsWrappedNeverCut) {
  // With its forty words the reason is 291 characters long before the hex number starts, more than
  // two rows of 120.
  std::string reason = "unmodelled register:";
  for (int word = 1; word <= 40; ++word) reason += " word" + std::to_string(word);
  reason +=
      " 0x0800012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";
  // Joined without a space, so the hex number remains one long word that offers no place to break;
  // "finis" then marks the very end of the reason.
  reason += "0123456789abcdef finis";
  PtySession session(
      [reason] {
        // Built here and not through runFake, which passes a halt time but no reason.
        FakeTarget target(FakeTarget::KeyEcho{200'000, reason});
        return terminal::runTerminalUi(target, {});
      },
      30, 120);
  ASSERT_TRUE(session.waitFor(showsText("Mode: halted"))) << session.screen().text();
  const std::string screen = session.screen().text();
  for (int word = 1; word <= 40; ++word) {
    // The closing space keeps " word4" from being found in " word40".
    EXPECT_NE(screen.find(" word" + std::to_string(word) + " "), std::string::npos) << word << "\n" << screen;
  }
  // The letters occur just at the end of the hex number, and rows are joined with newlines, so a
  // match means that its last sixteen characters arrived together on one row.
  EXPECT_NE(screen.find("0123456789abcdef"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" finis"), std::string::npos) << screen;
  EXPECT_NE(screen.find("0x08000123456789"), std::string::npos) << screen;
  session.type("q");
  EXPECT_EQ(session.waitExit(), terminal::kHaltedExitCode);
}

TEST(TerminalUi, AStopSignalEndsTheViewAndRestoresTheTerminal) {
  PtySession session([] { return runFake(); });
  ASSERT_TRUE(session.waitFor(showsDigits("-.---"))) << session.screen().text();
  // Sent once the view is drawn, so that there is a changed terminal to restore. The expected
  // status is 128 + 15 = 143, as a shell reports it.
  kill(session.pid(), SIGTERM);
  EXPECT_EQ(session.waitExit(), 128 + SIGTERM);
  expectRestored(session.screen());
}

TEST(TerminalUi, ASmallTerminalIsAskedToGrow) {
  // The session takes rows before columns, whereas the message names the width first: 20, 60 is
  // reported as 60 x 20.
  PtySession session([] { return runFake(); }, 20, 60);
  ASSERT_TRUE(session.waitFor(showsText("needs a terminal of at least 80 x 24"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("This one is 60 x 20"))) << session.screen().text();
  session.type("q");
  EXPECT_EQ(session.waitExit(), 0);
}

TEST(TerminalUi, RefusesToStartWithoutATerminal) {
  PtySession session([] {
    const int nothing = open("/dev/null", O_RDONLY);
    // Just the input is replaced; standard output is still the pseudo-terminal, so one missing
    // side is enough for the refusal, and no view appears that could be waited for.
    dup2(nothing, STDIN_FILENO);
    return runFake();
  });
  EXPECT_EQ(session.waitExit(), 99);
  EXPECT_NE(session.output().find("the live view needs a terminal on standard input and output"),
            std::string::npos)
      << session.output();
}

}  // namespace
