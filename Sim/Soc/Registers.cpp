/*
 * Fills a peripheral's register table and collects notes about ignored accesses. The storage and
 * read-only helpers wrap a cell or a callback in a Register and pass it to define(), which alone
 * assigns slots.
 */
#include "Registers.h"
#include "StateArchive.h"

namespace soc {

void Diagnostics::note(const std::string& text) {
  // Once the list is full the earliest notes stay and later ones are dropped.
  if (notes_.size() >= kMaxNotes) return;
  notes_.push_back(context_ ? text + " (" + context_() + ")" : text);
}

void RegisterBlock::define(std::uint32_t offset, Register reg) {
  const std::size_t index = offset / 4;
  if ((offset & 3U) != 0 || index >= slots_.size()) throw std::logic_error("register outside its block");
  // Defining an offset again replaces its register in place, so the last definition wins.
  if (slots_[index] != kNone) {
    registers_[slots_[index]] = std::move(reg);
    return;
  }
  slots_[index] = static_cast<std::uint16_t>(registers_.size());
  registers_.push_back(std::move(reg));
}

// The handlers hold `cell` by reference, so it must outlive the block.
void RegisterBlock::storage(std::uint32_t offset, std::string name, std::uint32_t& cell,
                            std::uint32_t writable, std::function<void()> changed) {
  define(offset,
         Register{std::move(name), [&cell] { return cell; },
                  [&cell, writable, changed = std::move(changed)](std::uint32_t value, std::uint32_t mask) {
                    writeBits(cell, value, mask, writable);
                    if (changed) changed();
                  }});
}

void RegisterBlock::readOnly(std::uint32_t offset, std::string name, std::function<std::uint32_t()> read,
                             bool volatileRead) {
  define(offset, Register{std::move(name), std::move(read), {}, volatileRead});
}

void Diagnostics::archive(state::Archive& archive) {
  archive(notes_);
}

}  // namespace soc
