// The tracing block hook: the plain one, with the tracer told about each
// block that runs and its own cycles. Installed only while a tracer is
// attached.
#include <stdexcept>
#include <string>

#include "Cpu.h"

namespace emu {

void Cpu::setTracer(ExecutionTracer* tracer) {
  if (tracer == tracer_) return;
  auto* hook = reinterpret_cast<void*>(tracer != nullptr ? &Cpu::tracedBlockHook : &Cpu::blockHook);
  uc_hook installed = 0;
  const uc_err error = uc_hook_add(uc_, &installed, UC_HOOK_BLOCK, hook, this, 1, 0);
  if (error != UC_ERR_OK)
    throw std::runtime_error(std::string("chip emulator: block hook: ") + uc_strerror(error));
  uc_hook_del(uc_, blockHook_);
  blockHook_ = installed;
  tracer_ = tracer;
}

void Cpu::tracedBlockHook(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self) {
  auto* cpu = static_cast<Cpu*>(self);
  // A stretch run again, or the rest of a block charged when it began: the
  // tracer has seen it.
  if (cpu->replaying_ || (cpu->chargedAhead_ && address == cpu->resume_)) {
    blockHook(uc, address, size, self);
    return;
  }
  const std::uint64_t before = cpu->clock_.cycles();
  const std::uint64_t taken = cpu->exceptionsTaken_;
  try {
    cpu->tracer_->onBoundary(before);
  } catch (const std::exception& error) {
    cpu->halt(error.what());
    return;
  }
  blockHook(uc, address, size, self);
  // The block was left: an exception taken in its place, the run stopped.
  if (cpu->halted_ || cpu->stopRequested_ || cpu->debugStop_ != DebugStop::None ||
      cpu->exceptionsTaken_ != taken)
    return;
  try {
    cpu->tracer_->onBlock(static_cast<std::uint32_t>(address), size, before, cpu->clock_.cycles());
  } catch (const std::exception& error) {
    cpu->halt(error.what());
  }
}

}  // namespace emu
