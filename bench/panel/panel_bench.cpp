// A panel's pass with its simulator reads against the same drawing with no link (the floor),
// in one run of the real panel program: frames alternate between the two, so both see the same
// window, context and machine load.
//
// Usage: panel_bench 135|136|vor [ROUNDS] [ROUND_SECONDS]
// Prints "<panel> link_fps F floor_fps F reads_per_frame_us p50 U p90 U rounds N spread LOW-HIGH
// ratio R" on standard output when done: R is the median over rounds of the floor frames'
// median time over the link frames' (the link frames' rate over the floor frames').

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "glpanel/panel.h"
#include "glpanel/textures.h"
#include "link/sim_link.h"
#include "sixpack135/panel135.h"
#include "sixpack135/panel135_program.h"
#include "sixpack136/panel136.h"
#include "sixpack136/panel136_program.h"
#include "vor/vor_panel.h"
#include "vor/vor_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the reads of each pass with the link took, in microseconds.
std::vector<double> read_us;

template <typename Read>
auto TimedReads(Read&& read) {
  const Clock::time_point start = Clock::now();
  auto reads = read();
  read_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  return reads;
}

// One pass of a panel: with the link it reads the simulator, without it draws the last values.
using Pass = std::function<void(bool with_link)>;

class BenchPanel : public Panel {
 public:
  BenchPanel(std::string name, Panel& real, Pass pass, int rounds, double round_seconds)
      : name_(std::move(name)),
        real_(real),
        pass_(std::move(pass)),
        rounds_(rounds),
        round_seconds_(round_seconds) {}

  Form1 Form() const override { return real_.Form(); }
  bool LoadPanelTextures() override { return real_.LoadPanelTextures(); }
  void Timer1Tick() override {
    if (WithLink()) real_.Timer1Tick();
  }

  bool DrawPanel() override {
    // A frame's time runs from its pass to the next pass, so it holds its swap and event pump.
    const Clock::time_point now = Clock::now();
    if (frame_ > kWarmUpFrames) {
      const double us = std::chrono::duration<double, std::micro>(now - last_pass_).count();
      (last_with_link_ ? round_link_ : round_floor_).push_back(us);
      (last_with_link_ ? link_ : floor_).Add(us);
    }
    if (frame_ == kWarmUpFrames) round_start_ = now;
    if (frame_ > kWarmUpFrames &&
        std::chrono::duration<double>(now - round_start_).count() >= round_seconds_) {
      if (!round_link_.empty() && !round_floor_.empty()) {
        round_ratios_.push_back(Median(round_floor_) / Median(round_link_));
      }
      round_link_.clear();
      round_floor_.clear();
      round_start_ = now;
      if (static_cast<int>(round_ratios_.size()) == rounds_) {
        Report();
        return false;
      }
    }
    ++frame_;
    last_pass_ = now;
    last_with_link_ = WithLink();
    pass_(last_with_link_);
    return true;
  }

 private:
  static constexpr int kWarmUpFrames = 30;

  struct Tally {
    double us = 0;
    long frames = 0;
    void Add(double frame_us) { us += frame_us, ++frames; }
    double Fps() const { return frames / (us / 1e6); }
  };

  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }

  // Frames alternate between the two after the warm-up (which reads), so both kinds see the
  // same moments of the machine's load; the peer sleeps between two frames with the link as
  // it does between any two frames of the real program.
  bool WithLink() const { return frame_ < kWarmUpFrames || frame_ % 2 == 1; }

  void Report() const {
    std::vector<double> r = round_ratios_;
    std::sort(r.begin(), r.end());
    std::vector<double> reads = read_us;
    std::sort(reads.begin(), reads.end());
    const auto at = [&reads](double p) {
      return reads.empty() ? 0.0 : reads[static_cast<std::size_t>(p * (reads.size() - 1))];
    };
    std::printf("%s link_fps %.1f floor_fps %.1f reads_per_frame_us p50 %.1f p90 %.1f rounds %zu "
                "spread %.4f-%.4f ratio %.4f\n",
                name_.c_str(), link_.Fps(), floor_.Fps(), at(0.5), at(0.9), r.size(), r.front(),
                r.back(), Median(r));
    std::fflush(stdout);
  }

  std::string name_;
  Panel& real_;
  Pass pass_;
  int rounds_;
  double round_seconds_;
  int frame_ = 0;
  Clock::time_point last_pass_, round_start_;
  bool last_with_link_ = true;
  std::vector<double> round_link_, round_floor_;
  Tally link_, floor_;
  std::vector<double> round_ratios_;
};

void Draw(const DrawList& list) {
  ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: panel_bench 135|136|vor [ROUNDS] [BLOCK_SECONDS]\n");
    return 2;
  }
  const std::string name = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 6;
  const double round_seconds = argc > 3 ? std::atof(argv[3]) : 0.5;
  if (rounds <= 0 || !(round_seconds > 0)) {
    std::fprintf(stderr, "panel_bench: ROUNDS and ROUND_SECONDS must be positive\n");
    return 2;
  }
  SimLink& link = ProcessLink();
  // The framework closes the link at the end; remember whether the passes had it open.
  auto link_was_open = std::make_shared<bool>(false);

  // Each panel's pass is its own program's: reads, pure step, GL. The floor replays the values
  // of the last pass that read them.
  std::unique_ptr<Panel> real;
  Pass pass;
  if (name == "135") {
    real = std::make_unique<Panel135Program>(link);
    auto state = std::make_shared<Panel135State>();
    auto last = std::make_shared<Reads135>();
    pass = [&link, state, last, link_was_open](bool with_link) {
      *link_was_open = *link_was_open || link.IsOpen();
      if (with_link) *last = TimedReads([&link] { return ReadPass135(link); });
      Draw(BuildFrame135(*last, *state));
    };
  } else if (name == "136") {
    real = std::make_unique<Panel136Program>(link);
    auto state = std::make_shared<Panel136State>();
    auto last = std::make_shared<Reads136>();
    pass = [&link, state, last, link_was_open](bool with_link) {
      *link_was_open = *link_was_open || link.IsOpen();
      if (with_link) *last = TimedReads([&link] { return ReadPass136(link); });
      Draw(BuildFrame136(*last, *state));
    };
  } else if (name == "vor") {
    real = std::make_unique<VorProgram>(link);
    auto state = std::make_shared<PanelVorState>();
    auto last = std::make_shared<ReadsVor>();
    pass = [&link, state, last, link_was_open](bool with_link) {
      *link_was_open = *link_was_open || link.IsOpen();
      if (with_link) *last = TimedReads([&link] { return ReadPassVor(link); });
      Draw(BuildFrameVor(*last, *state));
    };
  } else {
    std::fprintf(stderr, "panel_bench: unknown panel '%s'\n", name.c_str());
    return 2;
  }
  BenchPanel bench(name, *real, std::move(pass), rounds, round_seconds);
  RunPanelProgram(bench);
  if (!*link_was_open) {
    std::fprintf(stderr, "panel_bench: the link did not open (is zerafinSIM running?)\n");
    return 1;
  }
  return 0;
}
