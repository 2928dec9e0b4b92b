// The emulator's ELF loader: any file is an image that the chip can start
// (vector table in the flash, segments inside it, none overlapping) or a
// refusal that names the file and the reason.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ElfImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loader reads files: the input becomes one in memory.
  static const int fd = ::memfd_create("elf-image-fuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  try {
    const emu::ElfImage image = emu::ElfImage::load(path);
    std::uint64_t end = 0;
    for (const emu::FlashSegment& segment : image.flash()) {
      const std::uint64_t first = segment.address;
      const std::uint64_t last = first + segment.bytes.size();
      if (first < 0x08000000U || last > 0x08080000U) std::abort();
      end = last > end ? last : end;
      for (const emu::FlashSegment& other : image.flash()) {
        if (&other != &segment && first < other.address + std::uint64_t{other.bytes.size()} &&
            other.address < last) {
          std::abort();
        }
      }
    }
    if (image.initialStackPointer() < 0x20000004U || image.initialStackPointer() > 0x20020000U) std::abort();
    if ((image.resetHandler() & 1U) == 0) std::abort();
    (void)image.symbols().describe(image.resetHandler());
  } catch (const emu::ImageError& error) {
    if (std::string(error.what()).rfind(path + ": ", 0) != 0) std::abort();
  }
  return 0;
}
