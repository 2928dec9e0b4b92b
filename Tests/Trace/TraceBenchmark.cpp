// What recording costs: virtual seconds of the firmware run per wall-clock
// second on the host build, bare and with the pin trace and the audio
// attached.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "HostTarget.h"
#include "Target.h"
#include "VcdWriter.h"
#include "WavWriter.h"

namespace {

constexpr board::TimeUs kStepUs = 100'000;

void BM_FirmwareRunWithRecorders(benchmark::State& state) {
  const bool vcd = (state.range(0) & 1) != 0;
  const bool wav = (state.range(0) & 2) != 0;
  const std::string stem = "/tmp/trace-benchmark-" + std::to_string(::getpid());
  auto target = host::makeHostTarget({});
  std::unique_ptr<trace::VcdWriter> vcdWriter;
  std::unique_ptr<trace::WavWriter> wavWriter;
  if (vcd) vcdWriter = std::make_unique<trace::VcdWriter>(stem + ".vcd", target->board(), 0);
  if (wav) wavWriter = std::make_unique<trace::WavWriter>(stem + ".wav", target->board(), 0);
  if (vcdWriter) target->board().addObserver(vcdWriter.get());
  if (wavWriter) target->board().addObserver(wavWriter.get());

  for (auto _ : state) {
    // Keys keep the buzzer busy: a press every 200 ms, one beep each.
    const board::TimeUs now = target->now();
    if (now / kStepUs % 2 == 0) {
      target->board().press(now, board::Key::S1);
    } else {
      target->board().release(now, board::Key::S1);
    }
    target->runUntil(now + kStepUs);
  }
  state.counters["virtual_s_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStepUs / 1e6, benchmark::Counter::kIsRate);

  if (vcdWriter) {
    vcdWriter->finish(target->now());
    target->board().removeObserver(vcdWriter.get());
    const double seconds = static_cast<double>(target->now()) / 1e6;
    state.counters["vcd_kib_per_virtual_s"] =
        static_cast<double>(std::filesystem::file_size(stem + ".vcd")) / 1024.0 / seconds;
  }
  if (wavWriter) {
    wavWriter->finish(target->now());
    target->board().removeObserver(wavWriter.get());
  }
  std::remove((stem + ".vcd").c_str());
  std::remove((stem + ".wav").c_str());
}
BENCHMARK(BM_FirmwareRunWithRecorders)
    ->ArgName("recorders")
    ->Arg(0)  // none
    ->Arg(1)  // VCD
    ->Arg(2)  // WAV
    ->Arg(3)  // both
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
