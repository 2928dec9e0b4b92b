/*
 * Collects coverage, a cycle profile and a timeline while the flash image runs, and writes them to
 * files at the end. create() gives an object when at least one of the three outputs is asked for;
 * startRun() then hands out the tracer for each run, traced() adds lines to the timeline, and
 * finish() writes the files. The collectors live in Parts and are kept from run to run, so their
 * results add up. The timeline gets its data through the profile collector, which is therefore
 * built for either output.
 */
#include "ExecutionOutputs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Coverage.h"
#include "DebugInfo.h"
#include "ElfImage.h"
#include "ExecutionTracer.h"
#include "MemoryImage.h"
#include "Profile.h"
#include "Soc/ExceptionController.h"
#include "TraceEvents.h"

namespace calcsim {
namespace {

// The slashes on both sides make a whole folder name match, so "/MyCore/" does not count as
// "/Core/".
constexpr const char* kFirmwareFolders[] = {"/Core/", "/Libs/", "/Chip/F411/"};

// The source tree the image was built from: the first folder above the
// image that holds the firmware's folders (build/f411/firmware.elf), else
// the current one.
std::filesystem::path sourceTree(const std::string& image) {
  // With an error code these calls report failure instead of throwing, and a folder that cannot be
  // examined simply counts as not matching.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(image, error).parent_path();
  for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
    if (std::filesystem::is_directory(folder / "Core", error) &&
        std::filesystem::is_directory(folder / "Chip" / "F411", error))
      return folder;
  }
  return std::filesystem::current_path(error);
}

// The firmware's own sources (the application, its libraries, the chip
// layer) in this source tree, whichever folder the DWARF names (a compiler
// cache may give another checkout's); empty for any other file.
std::string firmwareSource(const std::filesystem::path& tree, const std::string& path) {
  // npos is the largest value, so a folder that is not found cannot replace a match, and the
  // leftmost match wins: "/old/Libs/x/Core/y.c" gives 4 and maps to Libs/x/Core/y.c in the tree.
  std::size_t at = std::string::npos;
  for (const char* folder : kFirmwareFolders) {
    const std::size_t found = path.find(folder);
    if (found < at) at = found;
  }
  if (at == std::string::npos) return {};
  // The + 1 drops the leading slash; with it the right side would be an absolute path and replace
  // the tree.
  return (tree / path.substr(at + 1)).string();
}

constexpr int kServiceTickException = soc::ExceptionController::irqException(26);  // TIM1_TRG_COM_TIM11

}  // namespace

// Members are destroyed in reverse order: the tracer set, which is given plain pointers to the
// collectors, goes first, and the image, code and debug data they are built from go last.
struct ExecutionOutputs::Parts {
  emu::ElfImage image;
  emu::MemoryImage code;
  emu::DebugInfo debug;
  std::unique_ptr<emu::Coverage> coverage;
  std::unique_ptr<emu::Profile> profile;
  std::unique_ptr<emu::TraceEvents> timeline;
  emu::TracerSet tracers;

  explicit Parts(const std::string& path) : image(emu::ElfImage::load(path)), debug(path) {
    code.program(image.flash());
  }
};

std::unique_ptr<ExecutionOutputs> ExecutionOutputs::create(const AppOptions& options) {
  if (options.coverage.empty() && options.profile.empty() && options.perfetto.empty()) return nullptr;
  // The constructor is private, so make_unique cannot call it.
  return std::unique_ptr<ExecutionOutputs>(new ExecutionOutputs(options));
}

ExecutionOutputs::ExecutionOutputs(const AppOptions& options)
    : options_(options), parts_(std::make_unique<Parts>(options.image)) {
  Parts& p = *parts_;
  if (!options.coverage.empty()) {
    // The source tree is searched for once, here; the callback keeps the result for every path it
    // maps.
    p.coverage = std::make_unique<emu::Coverage>(
        p.debug, p.code,
        [tree = sourceTree(options.image)](const std::string& path) { return firmwareSource(tree, path); });
    p.tracers.add(p.coverage.get());
  }
  if (!options.profile.empty() || !options.perfetto.empty()) {
    p.profile = std::make_unique<emu::Profile>(p.debug, p.image.symbols(), p.code, kServiceTickException);
    p.tracers.add(p.profile.get());
  }
  if (!options.perfetto.empty()) {
    p.timeline = std::make_unique<emu::TraceEvents>();
    p.profile->setTimeline(p.timeline.get());
  }
}

// Defined here because deleting Parts needs its complete type, which the header does not have.
ExecutionOutputs::~ExecutionOutputs() = default;

// Each run gets the same tracer set, still owned by this object, so the pointer must not outlive
// it.
emu::ExecutionTracer* ExecutionOutputs::startRun(const std::string& label) {
  if (parts_->timeline) parts_->timeline->beginRun(label);
  return &parts_->tracers;
}

void ExecutionOutputs::traced(board::TimeUs time, const std::string& text) {
  if (parts_->timeline) parts_->timeline->instant(time, text);
}

namespace {

template <typename Write>
bool writeFile(const std::string& path, const char* what, std::ostream& err, Write write) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) write(file);
  // Closing flushes the last buffered bytes, so a failure there, such as a full disk, is still
  // seen by the test below.
  file.close();
  if (!file) {
    err << "calcsim: " << path << ": cannot write the " << what << ": " << std::strerror(errno) << '\n';
    return false;
  }
  return true;
}

}  // namespace

bool ExecutionOutputs::finish(std::ostream& out, std::ostream& err) {
  Parts& p = *parts_;
  bool written = true;
  if (p.coverage) {
    // &= does not short-circuit: after one file fails the others are still written, and the result
    // stays false.
    written &= writeFile(options_.coverage, "coverage tracefile", err,
                         [&](std::ostream& file) { p.coverage->writeLcov(file, "image"); });
  }
  // Tests the option, not the collector, which also exists when just the timeline was asked for.
  if (!options_.profile.empty()) {
    written &= writeFile(options_.profile, "profile", err,
                         [&](std::ostream& file) { p.profile->writeCollapsed(file); });
    out << p.profile->topTenTable();
  }
  if (p.timeline) {
    written &= writeFile(options_.perfetto, "trace-event file", err,
                         [&](std::ostream& file) { p.timeline->write(file); });
  }
  return written;
}

}  // namespace calcsim
