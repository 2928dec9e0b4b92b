// The host firmware image: a shared module loaded afresh at every power-on
// (fresh statics), unloaded at power-off. The chip reaches the firmware's
// reset path, vectors, hooks and callbacks by their symbol names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace native {

class FirmwareModule {
 public:
  // Loads the module; throws std::runtime_error with the loader's reason.
  explicit FirmwareModule(const std::string& path);
  FirmwareModule(const FirmwareModule&) = delete;
  FirmwareModule& operator=(const FirmwareModule&) = delete;
  ~FirmwareModule();

  const std::string& path() const { return path_; }
  // The module's own definition of `name` (or null).
  void* symbol(const char* name) const;
  template <typename Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

  // "Error_Handler+0x12" for an address inside the module's code, else "0x...".
  std::string describe(const void* address) const;
  // The name of the function that holds `address` ("Error_Handler"), else "0x...".
  std::string functionName(const void* address) const;
  // `address` as an offset in the module ("0x1cf8"): the same in every run,
  // wherever the loader put the module.
  std::string moduleAddress(const void* address) const;
  // The module's writable data, [begin, end) each.
  const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& writableRanges() const { return writable_; }

 private:
  struct Function {
    std::uintptr_t start;  // offset in the module
    std::uintptr_t size;
    std::string name;
  };

  void collectWritableRanges();
  const Function* functionAt(const void* address) const;
  // All functions of the module's symbol table, static ones included (read
  // once, from the file, when a message first needs a name).
  const std::vector<Function>& functions() const;

  std::string path_;
  void* handle_ = nullptr;
  std::uintptr_t base_ = 0;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> writable_;
  mutable std::vector<Function> functions_;
  mutable bool functionsRead_ = false;
};

}  // namespace native
