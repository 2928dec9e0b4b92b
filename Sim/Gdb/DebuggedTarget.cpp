#include "DebuggedTarget.h"

namespace gdb {

DebuggedTarget::DebuggedTarget(std::unique_ptr<sim::Target> inner, DebugTarget& debug,
                               const Endpoint& endpoint, int holdWaitMs)
    : inner_(std::move(inner)),
      session_(std::make_unique<Session>(debug, endpoint)),
      holdWaitMs_(holdWaitMs) {}

// The session goes first: it tells the debugger while the processor is there.
DebuggedTarget::~DebuggedTarget() {
  session_.reset();
}

}  // namespace gdb
