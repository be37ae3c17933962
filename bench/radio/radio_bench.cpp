// A readout tick of ZerafinRADIO (16 exchanges, six captions set, what changed drawn) against
// one exchange over the process's link to a running zerafinSIM, and against one bare
// Unix-socket round trip of the link's frame sizes to an echo process. In the tick that
// counts, the peer's radio values change before every tick, so all six captions change and
// are drawn.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <string>

#include "bench/echo_peer.h"
#include "forms/offscreen.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "link/sim_values.h"
#include "link/stand_in/frames.h"
#include "radio/frm_main.h"
#include "radio/readout.h"

namespace {

std::unique_ptr<frmMain> frm;
std::unique_ptr<OffscreenCanvas> canvas;

// What the message loop does after a tick: draw only what changed.
void PaintChanges() {
  for (const PixelRect& dirty : frm->form.TakeDirty()) frm->form.Paint(canvas->Paint(), dirty);
}

void BM_Exchange(benchmark::State& state) {
  std::uint8_t byte = 0;
  LinkResult r = 0;
  for (auto _ : state) {
    if (!LinkRead(HighByte(sim_values::kCom1), 1, &byte, r) || !LinkProcess(r))
      state.SkipWithError("exchange failed");
    benchmark::DoNotOptimize(byte);
  }
}
BENCHMARK(BM_Exchange);

void BM_Tick(benchmark::State& state) {
  for (auto _ : state) {
    frm->ShowRadios(ReadRadioTexts(ProcessLink()));
    PaintChanges();
  }
}
BENCHMARK(BM_Tick);

int echo_fd = -1;

void BM_SocketRoundTrip(benchmark::State& state) {
  RequestFrame request{};
  for (auto _ : state) {
    if (!EchoRoundTrip(echo_fd, request)) {
      state.SkipWithError("the echo failed");
      break;
    }
  }
}
BENCHMARK(BM_SocketRoundTrip);

// The radio words (low byte first) of two settings of all six radios, written in turns.
struct RadioWord {
  std::uint32_t offset;
  std::uint16_t value[2];
};
constexpr RadioWord kRadioWords[] = {
    {sim_values::kCom1.offset, {0x1805, 0x1930}},          // COM1
    {sim_values::kNav1.offset, {0x1030, 0x1155}},          // NAV1
    {sim_values::kNav2.offset, {0x1395, 0x1420}},          // NAV2
    {sim_values::kCom2.offset, {0x2345, 0x2210}},          // COM2
    {sim_values::kTransponder.offset, {0x0700, 0x1200}},   // transponder
    {sim_values::kAdfExtension.offset, {0x0005, 0x0003}},  // ADF
    {sim_values::kAdfMain.offset, {0x0205, 0x0304}},       // ADF pair and digit
};

// Sets all six radios to the other of their two settings. One setting for every benchmark, so
// that whichever ran last, the next change really changes every caption.
bool SetRadios() {
  static int which = 0;
  which ^= 1;
  LinkResult r = 0;
  for (const RadioWord& w : kRadioWords) {
    if (!LinkWrite(w.offset, 2, &w.value[which], r)) return false;
  }
  return LinkProcess(r);
}

std::string Captions() {
  std::string all;
  for (Label* l : {&frm->Label4, &frm->Label5, &frm->comu2(0), &frm->nav2(0), &frm->nav2(1),
                   &frm->nav2(3)}) {
    all += l->Caption();
    all += '|';
  }
  return all;
}

// A tick in which all six readouts change at the peer, 2 ms after the last exchange; the write
// that changes them is not timed.
void BM_TickValuesChange(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const bool set = SetRadios();
    const std::string before = Captions();
    // As between two ticks of the program, the peer has had time to go to sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
    frm->ShowRadios(ReadRadioTexts(ProcessLink()));
    PaintChanges();
    state.PauseTiming();
    // Every caption must have changed, or the tick measured is not the one claimed.
    const std::string after = Captions();
    bool all_changed = set;
    for (std::size_t a = 0, b = 0; all_changed && a < before.size() && b < after.size();) {
      const std::size_t ea = before.find('|', a), eb = after.find('|', b);
      if (before.compare(a, ea - a, after, b, eb - b) == 0) all_changed = false;
      a = ea + 1;
      b = eb + 1;
    }
    state.ResumeTiming();
    if (!all_changed) {
      state.SkipWithError("a caption did not change");
      break;
    }
  }
}
BENCHMARK(BM_TickValuesChange);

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
    frm->ShowRadios(ReadRadioTexts(ProcessLink()));
    PaintChanges();
  }
}
BENCHMARK(BM_TickAllTextsChanged);

// For comparison only: what the drawing of six changed captions costs, the reads not timed.
void BM_DrawSixChangedCaptions(benchmark::State& state) {
  static int which = 0;
  for (auto _ : state) {
    state.PauseTiming();
    which ^= 1;
    for (Label* l : {&frm->Label4, &frm->Label5, &frm->comu2(0), &frm->nav2(0), &frm->nav2(1),
                     &frm->nav2(3)}) {
      l->SetCaption(which ? "1" : "2");  // no radio shows these
    }
    state.ResumeTiming();
    PaintChanges();
  }
}
BENCHMARK(BM_DrawSixChangedCaptions);

// For comparison only: the tick's reads and caption updates, the drawing not timed.
void BM_TickReadsOnly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!SetRadios()) state.SkipWithError("the radios could not be set");
    state.ResumeTiming();
    frm->ShowRadios(ReadRadioTexts(ProcessLink()));
    state.PauseTiming();
    PaintChanges();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TickReadsOnly);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const EchoPeer echo_peer = StartEchoPeer();
  const pid_t echo = echo_peer.pid;
  echo_fd = echo_peer.fd;
  if (echo < 0) {
    std::fprintf(stderr, "radio_bench: cannot start the echo process\n");
    return 1;
  }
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
  close(echo_fd);
  waitpid(echo, nullptr, 0);
  benchmark::Shutdown();
  return 0;
}
