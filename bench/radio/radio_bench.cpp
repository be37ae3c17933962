// A readout tick of ZerafinRADIO (16 exchanges, six captions set, what changed drawn) against
// one exchange, both over the process's link to a running zerafinSIM.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "forms/offscreen.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "radio/frm_main.h"
#include "radio/readout.h"

namespace {

std::unique_ptr<frmMain> frm;
std::unique_ptr<OffscreenCanvas> canvas;

// What the message loop does after a tick: draw only what changed.
void PaintChanges() {
  const PixelRect dirty = frm->form.TakeDirty();
  if (!dirty.Empty()) frm->form.Paint(canvas->Paint(), dirty);
}

void BM_Exchange(benchmark::State& state) {
  std::uint8_t byte = 0;
  LinkResult r = 0;
  for (auto _ : state) {
    if (!LinkRead(0x034F, 1, &byte, r) || !LinkProcess(r)) state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(byte);
  }
}
BENCHMARK(BM_Exchange);

void BM_Tick(benchmark::State& state) {
  for (auto _ : state) {
    Timer1Tick(ProcessLink(), *frm);
    PaintChanges();
  }
}
BENCHMARK(BM_Tick);

// For comparison only: a tick in which all six texts change and are drawn again.
void BM_TickAllTextsChanged(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    for (Label* l : {&frm->Label4, &frm->Label5, &frm->comu2(0), &frm->nav2(0), &frm->nav2(1),
                     &frm->nav2(3)}) {
      l->SetCaption("-");
    }
    frm->form.TakeDirty();
    state.ResumeTiming();
    Timer1Tick(ProcessLink(), *frm);
    PaintChanges();
  }
}
BENCHMARK(BM_TickAllTextsChanged);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LinkReset();
  LinkResult r = 0;
  if (!LinkOpen(0, r)) {
    std::fprintf(stderr, "radio_bench: LinkOpen failed: %s\n", ResultMessages[r]);
    return 1;
  }
  static LinkSession session(ProcessLink());
  frm = std::make_unique<frmMain>(session);
  frm->picture_path = argc > 1 ? argv[1] : kRadioPictureFile;
  frm->form.Load();
  canvas = MakeOffscreenCanvas(frm->form.ClientPixelWidth(), frm->form.ClientPixelHeight());
  frm->form.Paint(canvas->Paint(), {0, 0, 320, 241});
  frm->form.TakeDirty();
  benchmark::RunSpecifiedBenchmarks();
  frm->form.Unload();
  benchmark::Shutdown();
  return 0;
}
