// The Cortex-M4's system control space at 0xE000E000 (PM0214 chapter 4):
// SysTick, the NVIC's registers, the system control block (CPUID, ICSR,
// VTOR, AIRCR, SCR, CCR, SHPR1-3, SHCSR, fault status), CPACR and the FPU's
// context control.
#pragma once

#include <cstdint>

#include "ExceptionController.h"
#include "Peripheral.h"
#include "SysTick.h"
#include "f411_core_fields.h"

namespace state {
class Archive;
}  // namespace state

namespace soc {

class SystemControl : public Peripheral {
 public:
  // Its state, saved or loaded: snapshots of the whole machine.
  void archive(state::Archive& archive);
  SystemControl(ExceptionController& exceptions, SysTick& sysTick, Diagnostics& diagnostics);

  std::uint32_t vectorTable() const { return vtor_; }
  // CP10 and CP11 both allow access (privileged or full).
  bool fpuAccessGranted() const;

 private:
  void defineNvic();
  void defineScb();
  std::uint32_t readIcsr() const;
  void writeIcsr(std::uint32_t value, std::uint32_t mask);
  void writeAircr(std::uint32_t value, std::uint32_t mask);
  // System handler priority bytes: exceptions 4 .. 15.
  void defineShpr(std::uint32_t offset, int firstException);
  std::uint32_t readShcsr() const;

  ExceptionController& exceptions_;
  SysTick& sysTick_;
  Diagnostics& diagnostics_;
  std::uint32_t actlr_ = 0;
  std::uint32_t vtor_ = 0;
  std::uint32_t scr_ = 0;
  std::uint32_t ccr_ = SCB_CCR::RESET_VALUE;
  std::uint32_t shcsrEnables_ = 0;
  std::uint32_t cpacr_ = 0;
  std::uint32_t fpccr_ = FPU_FPCCR::RESET_VALUE;
  std::uint32_t fpcar_ = 0;
};

}  // namespace soc
