// The register cells of the chip's blocks. On the chip a register is a
// volatile word at its address. In host builds a register is a type whose
// reads, writes and read-modify-writes call the bus of the chip model at
// the register's own address (so `&ADC1->DR` is still 0x4001204C): the
// object is never dereferenced, and the peripheral region itself stays
// inaccessible on the host.
#ifndef CHIP_REGISTER_H
#define CHIP_REGISTER_H

#include <stdint.h>

#if defined(__arm__)

typedef volatile uint32_t chip_reg32_t;
typedef volatile uint8_t chip_reg8_t;

#else

// The bus of the chip model, served by the host's processor core: one
// access of `size` bytes (1, 2 or 4) at a register's address.
extern "C" uint32_t CHIP_BusRead(uintptr_t address, uint32_t size);
extern "C" void CHIP_BusWrite(uintptr_t address, uint32_t size, uint32_t value);

namespace chip {

// Every access is inlined into the code that makes it, so that the bus
// knows which function of the firmware reached it.
#define CHIP_REGISTER_ACCESS __attribute__((always_inline)) inline

template <typename T>
class alignas(T) Register {
 public:
  Register() = delete;
  Register(const Register&) = delete;

  CHIP_REGISTER_ACCESS operator T() const { return read(); }
  CHIP_REGISTER_ACCESS Register& operator=(T value) {
    write(value);
    return *this;
  }
  CHIP_REGISTER_ACCESS Register& operator=(const Register& other) {
    write(other.read());
    return *this;
  }
  CHIP_REGISTER_ACCESS Register& operator|=(T bits) {
    write(static_cast<T>(read() | bits));
    return *this;
  }
  CHIP_REGISTER_ACCESS Register& operator&=(T bits) {
    write(static_cast<T>(read() & bits));
    return *this;
  }
  CHIP_REGISTER_ACCESS Register& operator^=(T bits) {
    write(static_cast<T>(read() ^ bits));
    return *this;
  }

 private:
  CHIP_REGISTER_ACCESS uintptr_t address() const { return reinterpret_cast<uintptr_t>(this); }
  CHIP_REGISTER_ACCESS T read() const { return static_cast<T>(CHIP_BusRead(address(), sizeof(T))); }
  CHIP_REGISTER_ACCESS void write(T value) { CHIP_BusWrite(address(), sizeof(T), value); }

  T cell_;  // only for the block's layout: never read or written
};

#undef CHIP_REGISTER_ACCESS

}  // namespace chip

typedef chip::Register<uint32_t> chip_reg32_t;
typedef chip::Register<uint8_t> chip_reg8_t;

#endif

#endif  // CHIP_REGISTER_H
