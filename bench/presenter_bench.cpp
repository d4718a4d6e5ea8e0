// CPU time and bytes of bringing the terminal up to date when every cell of
// the picture changed. Goal: under 1 ms per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/vt/presenter.h"

namespace {

using Page = std::array<uint8_t, dd::kPageBytes>;

// Two pictures that differ in every cell. With varied attributes each cell
// needs its own colour change, the worst case; uniform ones are the common
// text screen.
Page MakePage(int phase, bool variedAttributes) {
  Page p{};
  for (int i = 0; i < dd::kPageCells; ++i) {
    p[i * 2] = static_cast<uint8_t>((phase == 0 ? 'A' : 0xB0) + i % 26);
    p[i * 2 + 1] = static_cast<uint8_t>(variedAttributes ? (i + phase * 64) % 128 : (phase == 0 ? 0x1F : 0x4E));
  }
  return p;
}

dd::Frame FrameOf(const Page& page) {
  return dd::Frame{.page = page,
                   .cursorShape = dd::HiddenCursor,
                   .cursorRow = 1,
                   .cursorCol = 1,
                   .border = 0,
                   .blinkVisible = true,
                   .size = dd::TermSize{}};
}

const char* ModeName(dd::ColourMode mode) {
  switch (mode) {
    case dd::ColourMode::Direct: return "direct colour";
    case dd::ColourMode::Palette256: return "256 colours";
    case dd::ColourMode::Ansi16: return "16 colours";
    case dd::ColourMode::Ansi8: return "8 colours";
    case dd::ColourMode::Mono: return "monochrome";
  }
  return "?";
}

void PresentFullChange(benchmark::State& state) {
  const auto mode = static_cast<dd::ColourMode>(state.range(0));
  const bool varied = state.range(1) != 0;
  const Page pages[2] = {MakePage(0, varied), MakePage(1, varied)};
  dd::Presenter presenter;
  presenter.mode = mode;
  // As on a terminal that shifts and scrolls: the presenter then also looks
  // for rows to move.
  presenter.shiftCells = true;
  presenter.scrollRows = true;
  dd::PresentFrame(presenter, FrameOf(pages[0]));
  uint64_t frames = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const std::string out = dd::PresentFrame(presenter, FrameOf(pages[++frames % 2]));
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(frames);
  state.SetLabel(std::string(ModeName(mode)) + (varied ? ", every cell its own colours" : ", one colour") +
                 "; goal: under 1 ms per frame");
}

BENCHMARK(PresentFullChange)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"mode", "varied"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
