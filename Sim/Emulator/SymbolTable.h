// The flash image's symbols: names for the addresses that halt reports and
// statistics mention ("Error_Handler", "main + 0x1a").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Soc/MemoryPort.h"

namespace emu {

struct Symbol {
  std::string name;           // demangled
  std::uint32_t address = 0;  // Thumb bit cleared for functions
  std::uint32_t size = 0;
  bool function = false;
  bool weak = false;  // a weak definition, e.g. an alias of a default handler
};

class SymbolTable {
 public:
  void add(Symbol symbol);
  // Sorts the table; call once all symbols are added.
  void finish();

  // The function whose code contains `address`, if any.
  const Symbol* functionAt(std::uint32_t address) const;
  // The address of a function or data object by its exact name.
  std::optional<std::uint32_t> address(std::string_view name) const;
  const Symbol* find(std::string_view name) const;
  // "0x08000a14 (Error_Handler + 0x4)", or the bare address outside code.
  std::string describe(std::uint32_t address) const;
  // "Error_Handler", or the address in hex when no function holds it.
  std::string functionName(std::uint32_t address) const;

  std::size_t size() const { return symbols_.size(); }

 private:
  std::vector<Symbol> symbols_;  // sorted by address once finished
};

}  // namespace emu
