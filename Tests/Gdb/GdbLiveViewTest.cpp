// The live view with the GDB server: it shows where the debugger holds the
// processor, runs when the debugger lets it, stops on Ctrl-C, and tells
// the debugger when the person quits.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "PacketReader.h"
#include "PtySession.h"

namespace {

using testterm::ScreenEmulator;

auto showsText(const std::string& text) {
  return [text](const ScreenEmulator& screen) { return screen.text().find(text) != std::string::npos; };
}

// What arrives on `fd` within `ms`.
std::string receive(int fd, int ms) {
  std::string bytes;
  pollfd watched{fd, POLLIN, 0};
  while (poll(&watched, 1, ms) > 0) {
    char buffer[4096];
    const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    ms = 100;
  }
  return bytes;
}

TEST(GdbLiveView, ShowsTheHoldAndFollowsTheDebugger) {
  if (!std::ifstream(CALC_DEBUG_FIRMWARE_ELF))
    GTEST_SKIP() << "no debug flash image at " CALC_DEBUG_FIRMWARE_ELF;
  testterm::PtySession session([] {
    execl(CALCSIM_PATH, "calcsim", "--image", CALC_DEBUG_FIRMWARE_ELF, "--gdb", "127.0.0.1:0",
          static_cast<char*>(nullptr));
    return 127;
  });
  ASSERT_TRUE(session.waitFor(showsText("held for GDB on 127.0.0.1:"))) << session.screen().text();
  EXPECT_TRUE(session.waitFor(showsText("DEBUGGER"))) << session.screen().text();
  std::smatch port;
  const std::string text = session.screen().text();
  ASSERT_TRUE(
      std::regex_search(text, port, std::regex("held for GDB on 127\\.0\\.0\\.1:([0-9]+) at Reset_Handler")));

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port[1])));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(
      session.waitFor(showsText("stopped by the debugger at Reset_Handler (startup_stm32f411retx.s:")))
      << session.screen().text();

  // Continue: the view runs; Ctrl-C stops it where the processor is.
  const std::string resume = gdb::framePacket("c");
  ASSERT_EQ(send(fd, resume.data(), resume.size(), 0), static_cast<ssize_t>(resume.size()));
  ASSERT_TRUE(session.waitFor(showsText("running"))) << session.screen().text();
  ASSERT_TRUE(session.waitFor(showsText("t 0.5"))) << session.screen().text();
  ASSERT_EQ(send(fd, "\x03", 1, 0), 1);
  EXPECT_NE(receive(fd, 5000).find(gdb::framePacket("T02")), std::string::npos);
  ASSERT_TRUE(session.waitFor(showsText("stopped by the debugger at "))) << session.screen().text();

  // Quitting ends the run: the debugger hears it.
  session.type("q");
  EXPECT_EQ(session.waitExit(), 0);
  EXPECT_NE(receive(fd, 5000).find(gdb::framePacket("W00")), std::string::npos);
  close(fd);
}

}  // namespace
