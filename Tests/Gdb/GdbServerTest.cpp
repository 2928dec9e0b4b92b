// The GDB server at packet level: the packet reader on its own, then the
// server on the flash image, fed malformed, truncated and over-long
// packets, bad checksums and reads outside every region; it must answer
// each the protocol's way and keep serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ImageTarget.h"
#include "PacketReader.h"
#include "RegisterSet.h"
#include "Session.h"
#include "gtest/gtest.h"

namespace {

using gdb::PacketEvent;
using Type = gdb::PacketEvent::Type;

std::vector<PacketEvent> readAll(const std::string& bytes, bool oneByteAtATime = false) {
  gdb::PacketReader reader;
  std::vector<PacketEvent> events;
  if (oneByteAtATime) {
    for (const char c : bytes) reader.feed(std::string(1, c), events);
  } else {
    reader.feed(bytes, events);
  }
  return events;
}

TEST(GdbPacketReader, SplitsPacketsAcknowledgementsAndInterrupts) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Type> types;
    std::vector<std::string> payloads;  // of the Packet events, in order
  };
  const std::string longPayload(gdb::PacketReader::kMaxPayload + 1, 'a');
  const std::vector<Case> cases = {
      {"one packet", gdb::framePacket("m8000000,4"), {Type::Packet}, {"m8000000,4"}},
      {"junk around packets",
       "xyz" + gdb::framePacket("g") + "\r\n#99" + gdb::framePacket("?"),
       {Type::Packet, Type::Packet},
       {"g", "?"}},
      {"bad checksum", "$g#00", {Type::BadChecksum}, {}},
      {"checksum not hex", "$g#zz" + gdb::framePacket("g"), {Type::BadChecksum, Type::Packet}, {"g"}},
      {"cut short by a new packet", "$m80" + gdb::framePacket("qC"), {Type::Packet}, {"qC"}},
      {"over-long, then a good one",
       gdb::framePacket(longPayload) + gdb::framePacket("g"),
       {Type::Overlong, Type::Packet},
       {"g"}},
      {"acknowledgements and Ctrl-C", std::string("+-\x03", 3), {Type::Ack, Type::Nak, Type::Interrupt}, {}},
      {"an empty packet", "$#00", {Type::Packet}, {""}},
      {"end missing", "$m8000000,4#f", {}, {}},
  };
  for (const Case& c : cases) {
    for (const bool byByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byByte ? ", byte by byte" : ""));
      const auto events = readAll(c.bytes, byByte);
      std::vector<Type> types;
      std::vector<std::string> payloads;
      for (const PacketEvent& event : events) {
        types.push_back(event.type);
        if (event.type == Type::Packet) payloads.push_back(event.payload);
      }
      EXPECT_EQ(types, c.types);
      EXPECT_EQ(payloads, c.payloads);
    }
  }
}

TEST(GdbPacketReader, BinaryDataRoundTrips) {
  const std::string data("a#b$c}d*e\0f", 11);
  std::string back;
  ASSERT_TRUE(gdb::unescapeBinary(gdb::escapeBinary(data), back));
  EXPECT_EQ(back, data);
  EXPECT_EQ(gdb::escapeBinary(data).find_first_of("#$*"), std::string::npos);
  EXPECT_FALSE(gdb::unescapeBinary("ab}", back));
}

TEST(GdbEndpoint, ParsesAddressAndPort) {
  struct Case {
    const char* text;
    const char* address;  // null: refused
    std::uint16_t port;
  };
  const Case cases[] = {
      {"3333", "127.0.0.1", 3333},
      {"0", "127.0.0.1", 0},
      {"0.0.0.0:2331", "0.0.0.0", 2331},
      {"10.1.2.3:65535", "10.1.2.3", 65535},
      {"65536", nullptr, 0},
      {"", nullptr, 0},
      {"localhost:3333", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},
      {"33a3", nullptr, 0},
      {"-1", nullptr, 0},
      {"1.2.3.4:123456", nullptr, 0},
  };
  for (const Case& c : cases) {
    const auto parsed = gdb::parseEndpoint(c.text);
    if (c.address == nullptr) {
      EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<gdb::Endpoint>(parsed))
        << c.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<gdb::Endpoint>(parsed).address, c.address) << c.text;
    EXPECT_EQ(std::get<gdb::Endpoint>(parsed).port, c.port) << c.text;
  }
}

// A debugger's end of the connection, speaking raw bytes.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  // What has arrived so far, waiting up to `ms` for the first byte.
  std::string receive(int ms) {
    std::string bytes;
    pollfd watched{fd_, POLLIN, 0};
    while (poll(&watched, 1, bytes.empty() ? ms : 0) > 0) {
      char buffer[4096];
      const ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class GdbServer : public ::testing::Test {
 protected:
  void SetUp() override { start(CALC_DEBUG_FIRMWARE_ELF); }

  void start(const std::string& elf) {
    if (!std::ifstream(elf)) GTEST_SKIP() << "no flash image at " << elf;
    image_ = std::make_unique<emu::ImageTarget>(sim::TargetOptions{}, elf);
    session_ = std::make_unique<gdb::Session>(*image_, gdb::Endpoint{"127.0.0.1", 0});
    client_ = std::make_unique<Client>(session_->port());
    ASSERT_TRUE(client_->connected());
    session_->serve(1000);
    ASSERT_TRUE(session_->debuggerConnected());
  }

  // Sends raw bytes; the server's answer as the bytes it sent back. Every
  // wait is bounded.
  std::string exchange(const std::string& bytes) {
    client_->send(bytes);
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      session_->serve(10);
      answer += client_->receive(10);
      if (complete(answer)) break;
    }
    return answer;
  }

  // The reply to a well-formed packet: its payload, after the '+'.
  std::string request(const std::string& payload) {
    const std::string answer = exchange(gdb::framePacket(payload));
    if (answer.size() < 5 || answer[0] != '+' || answer[1] != '$') return "bad answer: " + answer;
    return answer.substr(2, answer.size() - 5);
  }

  static bool complete(const std::string& answer) {
    if (answer == "-") return true;
    const auto hash = answer.rfind('#');
    return hash != std::string::npos && answer.size() == hash + 3;
  }

  std::unique_ptr<emu::ImageTarget> image_;
  std::unique_ptr<gdb::Session> session_;
  std::unique_ptr<Client> client_;
};

TEST_F(GdbServer, AnswersBadPacketsAndKeepsServing) {
  const std::string longPayload(gdb::PacketReader::kMaxPayload + 10, 'm');
  EXPECT_EQ(exchange("$g#00"), "-");                                                  // bad checksum: NAK
  EXPECT_EQ(exchange("$g#q1"), "-");                                                  // checksum not hex
  EXPECT_EQ(exchange(gdb::framePacket(longPayload)), "+" + gdb::framePacket("E01"));  // over-long
  // A packet cut short: only the one after it is answered.
  EXPECT_EQ(exchange("$m800" + gdb::framePacket("m8000000,4")), "+" + gdb::framePacket("00000220"));
  // Junk between packets is ignored.
  EXPECT_EQ(exchange("hello\r\n" + gdb::framePacket("qAttached")), "+" + gdb::framePacket("1"));

  struct Case {
    const char* packet;
    const char* reply;
  };
  const Case malformed[] = {
      {"m", "E01"},
      {"mzz,4", "E01"},
      {"m8000000", "E01"},
      {"m100000000,4", "E01"},
      {"M20000000,2:0", "E01"},
      {"M20000000,2:zzzz", "E01"},
      {"Z9,8000000,2", "E01"},
      {"Z0,xyz,2", "E01"},
      {"p999", "E01"},
      {"P10=01", "E01"},
      {"G00", "E01"},
      {"qRcmd,zz", "E01"},
      {"qXfer:features:read:target.xml:zz", "E01"},
      {"cqq", "E01"},
      // Unknown commands get the empty reply.
      {"qSomethingNew", ""},
      {"vMustReplyEmpty", ""},
      {"!", ""},
      {"vCont;x", "E01"},
      {"vCont?", "vCont;c;C;s;S"},
  };
  for (const Case& c : malformed) EXPECT_EQ(request(c.packet), c.reply) << c.packet;

  // Reads outside every region: errors, never a crash.
  const char* outside[] = {
      "m60000000,4",  // external memory: nothing there
      "m1fff0000,4",  // system memory, not modelled
      "m2001fffe,4",  // runs past the end of the SRAM
      "m00080000,4",  // past the flash alias
      "m22000000,4",  // bit-band alias
      "m50000000,4",  // USB OTG
      "mfffffffc,8",  // past the end of the address space
      "m40007c00,4",  // a peripheral address no block serves
      "mfffffff0,10",
  };
  for (const char* packet : outside) EXPECT_EQ(request(packet), "E0e") << packet;
  EXPECT_EQ(request("M60000000,1:00"), "E0e");
  EXPECT_EQ(request("Z0,60000000,2"), "E0e");

  // Still serving, the processor held and unharmed.
  EXPECT_EQ(request("m08000000,4"), "00000220");
  EXPECT_EQ(request("?"), "S05");
  EXPECT_EQ(request("g").size(), 2 * (23 * 4 + 16 * 8 + 4));
  EXPECT_TRUE(session_->held());
  EXPECT_FALSE(image_->halted());
}

TEST_F(GdbServer, KillEndsTheRunAndTheConnection) {
  client_->send(gdb::framePacket("k"));
  session_->serve(200);
  EXPECT_TRUE(image_->halted());
  EXPECT_NE(image_->haltReason().find("kill"), std::string::npos) << image_->haltReason();
  EXPECT_FALSE(session_->debuggerConnected());
  // The run goes on without the processor; a new debugger may come.
  session_->runUntil(5000, 0);
  EXPECT_EQ(image_->now(), 5000U);
  Client next(session_->port());
  session_->serve(500);
  EXPECT_TRUE(session_->debuggerConnected());
}

// A processor that stops for good under the debugger: a stop reply with the
// reason on the console; it cannot go on, and the debugger hears it ended.
class GdbServerOnFault : public GdbServer {
 protected:
  void SetUp() override { start(EMULATOR_TEST_IMAGES "/fault1.elf"); }
};

TEST_F(GdbServerOnFault, ReportsTheHaltAndTheEnd) {
  client_->send(gdb::framePacket("c"));
  session_->runUntil(100'000, 300);
  ASSERT_TRUE(image_->halted());
  const std::string answer = client_->receive(1000);
  EXPECT_NE(answer.find(gdb::framePacket("T06")), std::string::npos) << answer;
  EXPECT_NE(answer.find("$O"), std::string::npos) << answer;
  EXPECT_TRUE(session_->held());
  std::string end = exchange(gdb::framePacket("c"));
  end += client_->receive(200);
  EXPECT_NE(end.find(gdb::framePacket("X06")), std::string::npos) << end;
  session_->runUntil(100'000, 0);
  EXPECT_EQ(image_->now(), 100'000U);
}

TEST_F(GdbServer, ADebuggerThatGoesLeavesTheProcessorHeldAndDetachLetsItRun) {
  client_->send(gdb::framePacket("c"));
  session_->runUntil(2000, 0);
  EXPECT_EQ(image_->now(), 2000U);
  client_.reset();  // gone without a word
  session_->runUntil(10'000, 100);
  EXPECT_LT(image_->now(), 10'000U);
  EXPECT_TRUE(session_->held());
  const auto heldAt = image_->now();

  // The next debugger finds it held, and detaching lets the run go on.
  client_ = std::make_unique<Client>(session_->port());
  session_->serve(500);
  ASSERT_TRUE(session_->debuggerConnected());
  EXPECT_EQ(request("?"), "S05");
  EXPECT_EQ(image_->now(), heldAt);
  EXPECT_EQ(request("D"), "OK");
  session_->runUntil(10'000, 100);
  EXPECT_EQ(image_->now(), 10'000U);
  EXPECT_FALSE(session_->held());
}

TEST_F(GdbServer, DescribesTheCoreAndTheMemoryMap) {
  const std::string features = request("qXfer:features:read:target.xml:0,3fff");
  ASSERT_FALSE(features.empty());
  EXPECT_EQ(features[0], 'l');
  for (const char* name :
       {"org.gnu.gdb.arm.m-profile", "\"xpsr\"", "\"msp\"", "\"psp\"", "\"primask\"", "\"basepri\"",
        "\"faultmask\"", "\"control\"", "org.gnu.gdb.arm.vfp", "\"d15\"", "\"fpscr\""})
    EXPECT_NE(features.find(name), std::string::npos) << name;
  // In pieces: the first is marked to be continued.
  EXPECT_EQ(request("qXfer:features:read:target.xml:0,10")[0], 'm');

  const std::string map = request("qXfer:memory-map:read::0,3fff");
  EXPECT_NE(map.find("type=\"flash\" start=\"0x08000000\""), std::string::npos);
  EXPECT_NE(map.find("type=\"ram\" start=\"0x20000000\" length=\"0x20000\""), std::string::npos);

  // Registers by number: the PC at the reset handler, xPSR in Thumb state.
  const std::string pc = request("pf");
  EXPECT_EQ(pc.size(), 8U);
  EXPECT_EQ(request("p10"), "00000001");
  EXPECT_EQ(request("P0=78563412"), "OK");
  EXPECT_EQ(request("p0"), "78563412");
  EXPECT_EQ(request("p17").size(), 16U);  // d0
}

TEST_F(GdbServer, ReadsPeripheralRegistersThroughTheModels) {
  // RCC_CR at reset: HSION and HSIRDY set (RM0383 6.3.1).
  const std::string rcc = request("m40023800,4");
  ASSERT_EQ(rcc.size(), 8U);
  EXPECT_EQ(std::stoul(rcc.substr(0, 2), nullptr, 16) & 0x3U, 0x3U);
  // SRAM written by the debugger reads back.
  EXPECT_EQ(request("M20000100,4:0a0b0c0d"), "OK");
  EXPECT_EQ(request("m20000100,4"), "0a0b0c0d");
}

TEST_F(GdbServer, MonitorCommandsAnswerOnTheConsole) {
  const std::string hexTime = "74696d65";  // "time"
  std::string answer = exchange(gdb::framePacket("qRcmd," + hexTime));
  answer += client_->receive(200);
  EXPECT_NE(answer.find("$O"), std::string::npos);
  EXPECT_NE(answer.find(gdb::framePacket("OK")), std::string::npos);
  std::string unknown = exchange(gdb::framePacket("qRcmd,6e6f7065"));  // "nope"
  unknown += client_->receive(200);
  EXPECT_NE(unknown.find(gdb::framePacket("E01")), std::string::npos);
}

TEST_F(GdbServer, RunsStopsAndTellsTheEndOfTheRun) {
  // Held before the first instruction: time stands still while held.
  session_->runUntil(1000, 50);
  EXPECT_EQ(image_->now(), 0U);

  // A breakpoint at main: continue stops there.
  const auto main = image_->symbolAddress("main");
  ASSERT_TRUE(main);
  char packet[64];
  std::snprintf(packet, sizeof packet, "Z1,%x,2", *main & ~1U);
  EXPECT_EQ(request(packet), "OK");
  client_->send(gdb::framePacket("c"));
  session_->runUntil(2'000'000, 300);
  std::string answer = client_->receive(1000);
  EXPECT_NE(answer.find(gdb::framePacket("T05")), std::string::npos) << answer;
  EXPECT_EQ(*image_->readRegister(gdb::CoreRegister{gdb::CoreRegister::Kind::Pc}), *main & ~1U);
  const auto stoppedAt = image_->now();
  EXPECT_GT(stoppedAt, 0U);

  // A step runs one instruction.
  std::snprintf(packet, sizeof packet, "z1,%x,2", *main & ~1U);
  EXPECT_EQ(request(packet), "OK");
  client_->send(gdb::framePacket("s"));
  session_->runUntil(2'000'000, 300);
  answer = client_->receive(1000);
  EXPECT_NE(answer.find(gdb::framePacket("T05")), std::string::npos) << answer;
  EXPECT_NE(*image_->readRegister(gdb::CoreRegister{gdb::CoreRegister::Kind::Pc}), *main & ~1U);

  // Ctrl-C stops a continue.
  client_->send(gdb::framePacket("c") + "\x03");
  session_->runUntil(2'000'000, 300);
  answer = client_->receive(1000);
  EXPECT_NE(answer.find(gdb::framePacket("T02")), std::string::npos) << answer;
  EXPECT_TRUE(session_->held());

  // The end of the run: the debugger hears of it before the server closes.
  session_.reset();
  EXPECT_NE(client_->receive(1000).find(gdb::framePacket("W00")), std::string::npos);
}

// A peak of this process's memory, in KiB (/proc/self/status VmHWM).
long peakKib() {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    long kib = 0;
    if (name == "VmHWM:" && status >> kib) return kib;
    status.ignore(4096, '\n');
  }
  return -1;
}

std::string hexWord(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFFU, (value >> 8) & 0xFFU,
                (value >> 16) & 0xFFU, value >> 24);
  return text;
}

// A small test image copied where the test may change the file under the
// server, as a rebuild does.
class GdbServerOnACopy : public GdbServer {
 protected:
  void SetUp() override {
    const std::string original = EMULATOR_TEST_IMAGES "/sleep.elf";
    if (!std::ifstream(original)) GTEST_SKIP() << "no image at " << original;
    // One file per test process: ctest runs this fixture's tests side by side.
    copy_ = testing::TempDir() + "/gdb-reset-copy-" + std::to_string(::getpid()) + ".elf";
    std::filesystem::copy_file(original, copy_, std::filesystem::copy_options::overwrite_existing);
    start(copy_);
  }
  void TearDown() override {
    GdbServer::TearDown();
    if (!copy_.empty()) std::filesystem::remove(copy_);
  }
  std::string monitor(const std::string& command) {
    std::string hex;
    for (const char c : command) hex += hexWord(static_cast<std::uint8_t>(c)).substr(0, 2);
    std::string answer = exchange(gdb::framePacket("qRcmd," + hex));
    return answer + client_->receive(200);
  }
  std::string copy_;
};

// `load` then `monitor reset` with the file on disk cut short meanwhile: the
// chip starts again from the flash as loaded, and the session goes on.
TEST_F(GdbServerOnACopy, ResetKeepsTheLoadedFlashWhateverHappensToTheFile) {
  const std::string original = request("m8000100,4");
  ASSERT_EQ(original.size(), 8U);
  EXPECT_EQ(request("vFlashErase:8000000,4000"), "OK");  // GDB's load: erase, write, done
  EXPECT_EQ(request("m8000100,4"), "ffffffff");
  const std::string table = "0000022009000008";  // the vector table: 0x20020000, 0x08000009
  const std::string tableBytes("\x00\x00\x02\x20\x09\x00\x00\x08", 8);
  EXPECT_EQ(request("vFlashWrite:8000000:" + gdb::escapeBinary(tableBytes)), "OK");
  EXPECT_EQ(request("M8000100,4:78563412"), "OK");
  EXPECT_EQ(request("vFlashDone"), "OK");
  std::filesystem::resize_file(copy_, 100);  // half-written by a rebuild

  const std::string answer = monitor("reset");
  EXPECT_NE(answer.find(gdb::framePacket("OK")), std::string::npos) << answer;
  EXPECT_EQ(request("m8000100,4"), "78563412") << "the flash keeps what was loaded";
  EXPECT_EQ(request("m8000000,8"), table);
  EXPECT_EQ(request("pf"), hexWord(0x08000008U)) << "the reset vector of the loaded flash";
  EXPECT_EQ(request("?"), "S05");
  EXPECT_FALSE(image_->halted());
}

// Erasing checks the range first: nothing is allocated or touched for a
// range outside the flash, however long.
TEST_F(GdbServerOnACopy, FlashEraseRefusesRangesOutsideTheFlash) {
  const long before = peakKib();
  for (const char* packet : {"vFlashErase:8000000,40000000", "vFlashErase:8000000,ffffffff",
                             "vFlashErase:20000000,100", "vFlashErase:7fffffc,8"})
    EXPECT_EQ(request(packet), "E0e") << packet;
  EXPECT_EQ(request("vFlashErase:8000000,zz"), "E01");
  EXPECT_LT(peakKib() - before, 16 * 1024) << "KiB more at the peak";
  EXPECT_NE(request("m8000000,4"), "ffffffff") << "a refused erase erases nothing";
  EXPECT_EQ(request("vFlashErase:8040000,40000"), "OK");  // the last 256 KiB
  EXPECT_EQ(request("m807fffc,4"), "ffffffff");
}

// xPSR written with the Thumb bit clear: the chip takes a UsageFault
// (INVSTATE) at the next instruction, reported as the other faults are.
TEST_F(GdbServerOnACopy, ClearingTheThumbBitFaultsAtTheNextInstruction) {
  EXPECT_EQ(request("P10=00000000"), "OK");
  EXPECT_EQ(request("p10"), "00000000");
  client_->send(gdb::framePacket("s"));
  session_->runUntil(10'000, 300);
  const std::string answer = client_->receive(1000);
  EXPECT_NE(answer.find(gdb::framePacket("T06")), std::string::npos) << answer;
  ASSERT_TRUE(image_->halted());
  EXPECT_NE(image_->haltReason().find("Thumb bit of xPSR clear (the chip raises a UsageFault, INVSTATE)"),
            std::string::npos)
      << image_->haltReason();
}

// The whole SysTick block reads, CALIB with the chip's fixed value: SKEW,
// TENMS 12500 (1 ms of HCLK / 8 at 100 MHz).
TEST_F(GdbServerOnACopy, ReadsTheWholeSysTickBlock) {
  const std::string block = request("me000e010,10");
  ASSERT_EQ(block.size(), 32U) << block;
  EXPECT_EQ(block.substr(24), hexWord(0x400030D4U));
  EXPECT_EQ(request("Me000e01c,4:00000000"), "OK");  // read-only: the write is ignored
  EXPECT_EQ(request("me000e01c,4"), hexWord(0x400030D4U));
}

// A SysTick vector that leads nowhere: the report names the vector, not an
// instruction that never jumped.
TEST_F(GdbServerOnACopy, ABadVectorIsNamedInTheFault) {
  EXPECT_EQ(request("M800003c,4:01000010"), "OK");  // SysTick's vector: 0x10000001
  EXPECT_EQ(request("D"), "OK");
  session_->runUntil(20'000, 0);
  ASSERT_TRUE(image_->halted());
  const std::string reason = image_->haltReason();
  EXPECT_NE(reason.find("instruction fetch from 0x10000000"), std::string::npos) << reason;
  EXPECT_NE(reason.find("the handler of SysTick as its vector at 0x0000003c gives it"), std::string::npos)
      << reason;
  EXPECT_EQ(reason.find("jumped to"), std::string::npos) << reason;
}

// Thousands of watchpoints: the one the firmware reaches stops it, with its
// address; the others, on memory nothing touches, do not.
TEST_F(GdbServer, FindsTheWatchpointHitAmongThousands) {
  const auto tick = image_->symbolAddress("uwTick");
  ASSERT_TRUE(tick);
  char packet[64];
  for (std::uint32_t i = 0; i < 2000; ++i) {
    std::snprintf(packet, sizeof packet, "Z2,%x,4", 0x20010000U + 8 * i);
    ASSERT_EQ(request(packet), "OK") << packet;
  }
  std::snprintf(packet, sizeof packet, "Z2,%x,8", *tick - 4);  // covers uwTick and the word before
  ASSERT_EQ(request(packet), "OK");
  client_->send(gdb::framePacket("c"));
  session_->runUntil(100'000, 300);
  std::string answer = client_->receive(1000);
  std::snprintf(packet, sizeof packet, "T05watch:%x;", *tick - 4);
  EXPECT_NE(answer.find(packet), std::string::npos) << answer;
  EXPECT_LT(image_->now(), 100'000U);

  // Taken away, it no longer stops the run; a read watchpoint on it does.
  std::snprintf(packet, sizeof packet, "z2,%x,8", *tick - 4);
  ASSERT_EQ(request(packet), "OK");
  std::snprintf(packet, sizeof packet, "Z3,%x,4", *tick);
  ASSERT_EQ(request(packet), "OK");
  client_->send(gdb::framePacket("c"));
  session_->runUntil(100'000, 300);
  answer = client_->receive(1000);
  std::snprintf(packet, sizeof packet, "T05rwatch:%x;", *tick);
  EXPECT_NE(answer.find(packet), std::string::npos) << answer;
}

}  // namespace
