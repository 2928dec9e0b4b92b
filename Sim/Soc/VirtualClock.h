// Virtual time of the emulated chip: the processor's modelled cycles at the
// core clock (CycleModel prices them), plus the time it sleeps or spins
// idle, which passes without instructions. The instructions run are counted
// beside, for the figures.
#pragma once

#include <cstdint>
#include <string>

#include "MemoryMap.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class VirtualClock {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  explicit VirtualClock(std::uint32_t cpuHz) { setCpuHz(cpuHz); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  Ps now() const { return epochPs_ + (cycles_ - epochCycles_) * psPerCycle_; }
  std::uint64_t nowUs() const { return now() / kPsPerUs; }
  // "t=5001.002 ms": how both cores date what they report.
  std::string nowText() const;

  // The processor's work, block by block and for exceptions and bus waits;
  // on the native core, the cycles a register access or a NOP stands for.
  void addCycles(std::uint64_t cycles) { cycles_ += cycles; }
  void countInstructions(std::uint64_t instructions) { instructions_ += instructions; }
  std::uint64_t cycles() const { return cycles_; }
  std::uint64_t instructions() const { return instructions_; }

  std::uint32_t cpuHz() const { return cpuHz_; }
  // Time so far is kept; the following instructions run at the new rate.
  void setCpuHz(std::uint32_t hz);

  // Lets time pass with no instruction (sleep, an idle loop skipped);
  // earlier times are ignored.
  void skipTo(Ps time);
  Ps idle() const { return idle_; }

  // The cycle count at which time reaches `time` (the current count if it
  // has already); kNever stays out of reach.
  std::uint64_t cyclesAt(Ps time) const;

 private:
  void rebase();

  std::uint64_t cycles_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint64_t epochCycles_ = 0;
  Ps epochPs_ = 0;
  Ps psPerCycle_ = 1;
  std::uint32_t cpuHz_ = 1;
  Ps idle_ = 0;
};

}  // namespace soc
