// The live view on the firmware itself: a person's session at the keyboard,
// from the greeting through the three modes into the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "HostTarget.h"
#include "PtySession.h"
#include "ScreenDigits.h"
#include "Target.h"
#include "TerminalUi.h"
#include "TraceFiles.h"

namespace {

using testterm::ScreenEmulator;

auto showsDigits(const std::string& text) {
  return [text](const ScreenEmulator& screen) { return testterm::digitsOnScreen(screen) == text; };
}

auto showsText(const std::string& text) {
  return [text](const ScreenEmulator& screen) { return screen.text().find(text) != std::string::npos; };
}

int runFirmware() {
  const auto target = host::makeHostTarget({});
  terminal::TerminalUiOptions options;
  options.speed = live::Speed::Fastest;
  return terminal::runTerminalUi(*target, options);
}

TEST(TerminalUiOnFirmware, TheCalculatorAnswersTheKeyboardInEveryMode) {
  testterm::PtySession session(runFirmware);
  ASSERT_TRUE(session.waitFor(showsDigits("0.000")))
      << session.screen().text();  // binary, after the greeting
  session.type("101");
  ASSERT_TRUE(session.waitFor(showsDigits("0.101"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("Buzzer off, last 499.75 Hz 100 ms"))) << session.screen().text();

  // Keys typed ahead after a turn of RES2 act in the mode it selects.
  session.type("]12+3\r");
  ASSERT_TRUE(session.waitFor(showsDigits("00.15"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("Mode: decimal"))) << session.screen().text();
  session.type("]ff+1\r");  // hexadecimal: + and = are held
  ASSERT_TRUE(session.waitFor(showsDigits("010.0"))) << session.screen().text();

  session.type("]");
  ASSERT_TRUE(session.waitFor(showsText("Mode: menu, dura = beep length"))) << session.screen().text();
  session.type("\r+");  // open the item, raise the length by a step
  ASSERT_TRUE(session.waitFor(showsDigits("0125."))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("Mode: menu, editing dura, steps of 25 ms")))
      << session.screen().text();

  session.type("q");
  EXPECT_EQ(session.waitExit(), 0);
  EXPECT_FALSE(session.screen().alternateScreen());
}

#ifdef CALCSIM_PATH
// calcsim's live mode is this view, with the recordings its options ask for.
TEST(TerminalUiOnFirmware, CalcsimRunsTheViewAndRecordsTheSession) {
  const std::string wavPath = ::testing::TempDir() + "live-" + std::to_string(::getpid()) + ".wav";
  testterm::PtySession session([&wavPath] {
    execl(CALCSIM_PATH, "calcsim", "--wav", wavPath.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  ASSERT_TRUE(session.waitFor(showsText("Calculator board (host)"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("recording live-"))) << session.screen().text();
  session.type("q");
  EXPECT_EQ(session.waitExit(), 0);
  const tracefiles::Wav wav = tracefiles::readWav(wavPath);
  EXPECT_EQ(wav.dataSize, 2 * wav.samples.size());
  EXPECT_GT(wav.samples.size(), 0U);
  std::remove(wavPath.c_str());
}
#endif

}  // namespace
