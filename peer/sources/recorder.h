#pragma once
// The recorder: samples offsets of a running peer through the link into a recording
// (`zerafinSIM record`).

#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "link/sim_link.h"
#include "link/sim_values.h"

// A run of offsets sampled into one recording line.
using RecordRange = SimRange;

struct RecordOptions {
  std::string out_path;
  std::vector<RecordRange> ranges;  // what is sampled; the whole area with --all
  bool all = false;
  int interval_ms = 100;
  double duration_s = 0;  // 0: until interrupted
  bool version = false;  // the command line asked for the version: nothing is recorded
  bool help = false;  // the command line asked for the help: nothing is recorded
};

// The offsets the four cockpit programs read, grouped as they belong together: the
// catalogue's sampled ranges (`link/sim_values.h`).
std::vector<RecordRange> DefaultRecordRanges();

// Reads every range from the peer, queuing as many reads per exchange as the block holds.
// `out` receives the ranges' bytes one after the other.
bool SampleRanges(SimLink& link, const std::vector<RecordRange>& ranges,
                  std::vector<std::uint8_t>& out, std::string& error);

// Turns successive samples into recording lines: the first sample whole, then only changes.
class RecordingWriter {
 public:
  RecordingWriter(std::ostream& out, std::vector<RecordRange> ranges, bool whole_area);
  void Sample(std::uint64_t t_ms, const std::vector<std::uint8_t>& bytes);
  void End(std::uint64_t t_ms);
  long lines_written() const { return lines_; }

 private:
  void Line(std::uint64_t t_ms, std::uint32_t offset, const std::uint8_t* bytes,
            std::uint32_t width);

  std::ostream& out_;
  std::vector<RecordRange> ranges_;
  bool whole_area_;
  std::vector<std::uint8_t> last_;
  bool first_ = true;
  long lines_ = 0;
};

// Runs a recording on an open link until the duration is over, `stop` turns true, or the
// link fails. Returns the exit code; messages go to `err`.
int RunRecorder(SimLink& link, const RecordOptions& options, std::ostream& out, std::ostream& err,
                const volatile std::sig_atomic_t* stop = nullptr);
