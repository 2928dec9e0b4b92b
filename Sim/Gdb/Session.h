// A debugging session on a processor: the GDB server that holds the
// processor before its first instruction, answers GDB's remote serial
// protocol, and runs the processor in virtual time while the debugger lets
// it (continue, step), stopping it at breakpoints, watchpoints and Ctrl-C.
// While the debugger holds the processor, virtual time stands still.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "DebugTarget.h"
#include "PacketReader.h"

namespace gdb {

class Session {
 public:
  // Listens at once; throws std::runtime_error when it cannot.
  Session(DebugTarget& target, const Endpoint& endpoint);
  // Tells a connected debugger that the run has ended, then closes.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  const std::string& address() const { return listener_.address(); }

  // Runs the target towards `until`, serving the debugger. While the
  // debugger holds the processor this waits for it: at most `holdWaitMs`
  // in this call (a live view must keep drawing), or until it resumes or
  // detaches when `holdWaitMs` is negative.
  void runUntil(TimeUs until, int holdWaitMs);
  // Serves the debugger for up to `timeoutMs` without running anything.
  void serve(int timeoutMs);

  bool held() const { return held_; }
  bool debuggerConnected() const { return listener_.connected(); }
  // "stopped by the debugger at FUNCTION (FILE:LINE)", or "held for GDB on
  // ADDR:PORT at ..." before a debugger has come; empty while running.
  std::string holdText();

 private:
  enum class Resume { Continue, Step };

  void onInput(const Listener::Input& input);
  void onPacket(const std::string& payload);
  std::optional<std::string> reply(const std::string& payload);
  void send(std::string_view payload);
  void sendConsole(const std::string& text);
  void stopped(const std::string& reply);
  void debuggerGone();

  std::string readRegisters();
  std::string writeRegisters(std::string_view hex);
  std::string readRegister(std::string_view args);
  std::string writeRegister(std::string_view args);
  std::string readMemory(std::string_view args);
  std::string writeMemory(std::string_view args);
  std::string writeMemoryBinary(std::string_view args);
  std::string setPoint(std::string_view args, bool on);
  std::string transfer(std::string_view args);
  std::string monitor(std::string_view hexCommand);
  std::string flash(const std::string& payload);
  std::optional<std::string> resume(Resume how);
  // bs, bc: runs back at once and answers with the stop.
  std::string reverse(Resume how);
  std::string stopReply(const Stop& stop) const;

  DebugTarget& target_;
  Listener listener_;
  PacketReader reader_;
  bool held_ = true;             // the debugger holds the processor
  bool waitingForStop_ = false;  // the debugger waits for a stop reply
  bool noAck_ = false;
  bool step_ = false;
  bool haltReported_ = false;
  std::string lastStop_ = "S05";
  std::string lastPacket_;  // sent, for a NAK's retransmission
};

}  // namespace gdb
