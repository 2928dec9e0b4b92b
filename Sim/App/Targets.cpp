/*
 * Turns the options into a factory that builds one fresh target per call. makeTargetFactory
 * refuses a bad debugger endpoint or flash image up front; the returned lambda then fills in the
 * target options, lets makeBareTarget pick a host, emulated or debugged target, wraps it in a
 * RecordingTarget and has attachRecorders hook on the outputs. The failure flag and the run
 * counter are shared between the factory's calls.
 */
#include "Targets.h"
#include "HostTarget.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "BoardSvg.h"
#include "DebuggedTarget.h"
#include "ElfImage.h"
#include "ExecutionOutputs.h"
#include "ImageTarget.h"
#include "RecordingTarget.h"
#include "Target.h"
#include "VcdWriter.h"
#include "WavWriter.h"

namespace calcsim {
namespace {

// The host firmware image installed beside calcsim (PREFIX/lib/calcsim), or
// empty: calcsim runs from its build tree and loads the one built there.
std::string installedFirmware() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path firmware = self.parent_path() / CALCSIM_LIBDIR_FROM_BINDIR / "calc_firmware.so";
  return std::filesystem::is_regular_file(firmware, error) ? firmware.lexically_normal().string()
                                                           : std::string();
}

// While the debugger holds the processor, a live view waits for it a frame's
// time per run and draws; a scenario waits until it resumes.
constexpr int kLiveHoldWaitMs = 20;

std::unique_ptr<sim::Target> makeBareTarget(const sim::TargetOptions& targetOptions,
                                            const AppOptions& options) {
  if (options.image.empty()) return host::makeHostTarget(targetOptions, installedFirmware());
  if (options.gdb.empty()) return emu::makeImageTarget(targetOptions, options.image);
  auto image = std::make_unique<emu::ImageTarget>(targetOptions, options.image);
  // Taken before the move: the image target stays at the same heap address when its unique_ptr
  // changes hands, so the reference remains valid.
  emu::ImageTarget& debug = *image;
  // makeTargetFactory has already parsed this same text and refused a message, so the variant
  // holds an Endpoint here.
  const gdb::Endpoint endpoint = std::get<gdb::Endpoint>(gdb::parseEndpoint(options.gdb));
  const int holdWait = options.mode == AppOptions::Mode::Run ? -1 : kLiveHoldWaitMs;
  auto target = std::make_unique<gdb::DebuggedTarget>(std::move(image), debug, endpoint, holdWait);
  std::cerr << "calcsim: GDB server on " << target->session().address() << ":" << target->session().port()
            << "; the processor is held until a debugger resumes it (target remote "
            << target->session().address() << ":" << target->session().port() << ")" << std::endl;
  return target;
}

// Attaches the pin trace and the audio recorder that the options ask for.
void attachRecorders(RecordingTarget& target, const AppOptions& options,
                     const std::shared_ptr<bool>& failed) {
  if (!options.vcd.empty()) {
    auto vcd = std::make_unique<trace::VcdWriter>(options.vcd, target.board(), target.now());
    // The raw pointer stays usable in the callback because the RecordingTarget owns the writer
    // until after its finish callbacks have run.
    trace::VcdWriter* writer = vcd.get();
    target.record(std::move(vcd), [writer](board::TimeUs end) { writer->finish(end); });
  }
  if (options.stats) {
    const RecordingTarget* recording = &target;
    // Runs inside the RecordingTarget's destructor body, while inner_ still exists.
    target.atEnd([recording](board::TimeUs) { std::cout << emu::imageStatisticsReport(recording->inner()); });
  }
  if (!options.snapshot.empty()) {
    const RecordingTarget* recording = &target;
    target.atEnd([recording, path = options.snapshot, failed](board::TimeUs end) {
      try {
        web::writeBoardSnapshot(path, recording->board(), end);
      } catch (const std::exception&) {
        // End actions do not mark a failure on their own, so the flag is set here; the rethrow
        // lets the destructor print the message.
        if (failed) *failed = true;
        throw;
      }
    });
  }
  if (!options.wav.empty()) {
    auto wav = std::make_unique<trace::WavWriter>(options.wav, target.board(), target.now());
    trace::WavWriter* writer = wav.get();
    target.record(std::move(wav), [writer](board::TimeUs end) {
      writer->finish(end);
      // Tested after finish has returned, so a shortened recording is still finished; the throw
      // then marks the run as failed.
      if (writer->truncated()) {
        throw std::runtime_error(writer->path() +
                                 ": the sound stops at the largest size a WAV file can hold");
      }
    });
  }
}

}  // namespace

std::variant<scenario::TargetFactory, std::string> makeTargetFactory(
    const AppOptions& options, const std::shared_ptr<bool>& recordingFailed, ExecutionOutputs* outputs) {
  // The command line is checked before any file is read.
  if (!options.gdb.empty()) {
    const auto endpoint = gdb::parseEndpoint(options.gdb);
    if (const auto* message = std::get_if<std::string>(&endpoint)) return *message;
  }
  if (!options.image.empty()) {
    std::error_code error;
    // Opening a directory for reading can succeed, so that case is tested for separately.
    if (!std::ifstream(options.image, std::ios::binary) ||
        std::filesystem::is_directory(options.image, error)) {
      return options.image + ": cannot read the flash image";
    }
    // A file the chip cannot run is refused like an unreadable one, before
    // anything runs.
    try {
      // Loaded for the check and its warnings alone; the targets are later given the path.
      const emu::ElfImage image = emu::ElfImage::load(options.image);
      for (const std::string& warning : image.warnings())
        std::cerr << "calcsim: warning: " << warning << '\n';
    } catch (const emu::ImageError& refusal) {
      return std::string(refusal.what());
    }
  }
  // Held through a pointer so that copies of the lambda advance one count and its const call
  // operator can change it.
  auto runs = std::make_shared<std::size_t>(0);
  return scenario::TargetFactory(
      [options, recordingFailed, outputs,
       runs](const sim::TargetOptions& targetOptions) -> std::unique_ptr<sim::Target> {
        sim::TargetOptions bare = targetOptions;
        bare.statistics = options.stats;
        if (!options.image.empty() && (options.historyMb || !options.gdb.empty())) {
          // Widened to size_t before multiplying, so the product is computed in that type: 64 MB
          // gives 67108864 bytes. A debugger without historyMb gets the default size.
          bare.historyBytes =
              std::size_t{options.historyMb.value_or(AppOptions::kDefaultHistoryMb)} * 1024 * 1024;
        }
        // Files run in their order, one target each.
        if (outputs != nullptr) {
          // With two files, calls 0 and 1 take their names and a third would be labelled live, as
          // is a session without files.
          const std::size_t run = (*runs)++;
          bare.tracer = outputs->startRun(run < options.files.size() ? options.files[run] : "live");
        }
        auto target = std::make_unique<RecordingTarget>(makeBareTarget(bare, options), recordingFailed);
        attachRecorders(*target, options, recordingFailed);
        return target;
      });
}

}  // namespace calcsim
