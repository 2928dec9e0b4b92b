#include "SymbolTable.h"

#include <algorithm>
#include <cstdio>

#include "Demangle.h"

namespace emu {

// C++ names come mangled in the ELF file; C names pass unchanged.
void SymbolTable::add(Symbol symbol) {
  symbol.name = elf::demangle(symbol.name);
  symbols_.push_back(std::move(symbol));
}

void SymbolTable::finish() {
  // At one address the strong definition comes last, so that it names the
  // code rather than one of its weak aliases.
  std::stable_sort(symbols_.begin(), symbols_.end(), [](const Symbol& a, const Symbol& b) {
    return a.address != b.address ? a.address < b.address : a.weak && !b.weak;
  });
}

const Symbol* SymbolTable::functionAt(std::uint32_t address) const {
  // The last function starting at or below the address that also covers it.
  auto it = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                             [](std::uint32_t a, const Symbol& s) { return a < s.address; });
  while (it != symbols_.begin()) {
    --it;
    if (!it->function) continue;
    if (address - it->address < std::max<std::uint32_t>(it->size, 1U)) return &*it;
    if (it->size != 0) return nullptr;
  }
  return nullptr;
}

const Symbol* SymbolTable::find(std::string_view name) const {
  for (const Symbol& symbol : symbols_) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

std::optional<std::uint32_t> SymbolTable::address(std::string_view name) const {
  if (const Symbol* symbol = find(name)) return symbol->address;
  return std::nullopt;
}

std::string SymbolTable::functionName(std::uint32_t address) const {
  const Symbol* function = functionAt(address);
  return function ? function->name : soc::hex32(address);
}

std::string SymbolTable::describe(std::uint32_t address) const {
  std::string text = soc::hex32(address);
  if (const Symbol* function = functionAt(address)) {
    text += " (" + function->name;
    if (address != function->address) {
      char offset[16];
      std::snprintf(offset, sizeof offset, " + 0x%x", address - function->address);
      text += offset;
    }
    text += ")";
  }
  return text;
}

}  // namespace emu
