#include "peer/sources/recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "peer/data_area.h"
#include "peer/sources.h"
#include "peer/sources/recording.h"

namespace {

constexpr std::uint32_t kChunkBytes = 8192;          // one read record; three fit in a block
constexpr std::uint32_t kWholeAreaLine = 32;         // bytes per line when recording everything
constexpr std::uint32_t kMergeGap = 4;               // unchanged bytes a change line may span
constexpr std::chrono::milliseconds kStopCheck{50};  // how soon Ctrl+C is noticed

bool ParseNumber(const std::string& s, std::uint64_t max, std::uint64_t& out) {
  if (s.empty()) return false;
  int base = 10;
  std::size_t i = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  }
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : 99;
    if (d >= base) return false;
    v = v * base + static_cast<std::uint64_t>(d);
    if (v > max) return false;
  }
  out = v;
  return true;
}

bool ParseRanges(const std::string& list, std::vector<RecordRange>& out, std::string& error) {
  out.clear();
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t comma = list.find(',', pos);
    std::string item =
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
    std::size_t colon = item.find(':');
    std::string off_text = item.substr(0, colon);
    std::string width_text = colon == std::string::npos ? "1" : item.substr(colon + 1);
    std::uint64_t offset = 0, width = 0;
    if (!ParseNumber(off_text, 0xFFFF, offset) || !ParseNumber(width_text, kAreaBytes, width) ||
        width == 0) {
      error = "bad entry \"" + item + "\" in --offsets (expected OFFSET:WIDTH, e.g. 0x0580:4)";
      return false;
    }
    if (offset + width > kAreaBytes) {
      error = "entry \"" + item + "\" in --offsets runs past the end of the data area";
      return false;
    }
    out.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(width)});
  }
  return true;
}

}  // namespace

const char* const kRecordUsage =
    "Usage: zerafinSIM record --out FILE [--offsets LIST | --all] [--interval-ms N]\n"
    "                         [--duration-s S]\n"
    "Samples a running peer (zerafinSIM or the simulator's interface) through the link and\n"
    "writes a recording that zerafinSIM --replay FILE plays back.\n"
    "  --out FILE        the recording to write (replaced if it exists)\n"
    "  --offsets LIST    OFFSET:WIDTH,... e.g. 0x0580:4,0x0574:4 (default: every offset the\n"
    "                    cockpit programs read)\n"
    "  --all             the whole 64 KiB data area\n"
    "  --interval-ms N   time between samples, 10 to 60000 (default 100)\n"
    "  --duration-s S    stop after S seconds (default: until Ctrl+C)\n";

static_assert(CatalogueIsSound(kAreaBytes));

std::vector<RecordRange> DefaultRecordRanges() {
  return SampledRanges();
}

bool ParseRecordArgs(int argc, char** argv, RecordOptions& options, std::string& error) {
  options = RecordOptions{};
  bool have_offsets = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      return true;
    } else if (arg == "--out") {
      if (!value(options.out_path)) return false;
      if (options.out_path.empty()) {
        error = "--out needs a file name";
        return false;
      }
    } else if (arg == "--offsets") {
      if (!value(v) || !ParseRanges(v, options.ranges, error)) return false;
      have_offsets = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--interval-ms") {
      std::uint64_t n = 0;
      if (!value(v)) return false;
      if (!ParseNumber(v, 60000, n) || n < 10 || v.rfind("0x", 0) == 0) {
        error = "bad --interval-ms \"" + v + "\" (10 to 60000 milliseconds)";
        return false;
      }
      options.interval_ms = static_cast<int>(n);
    } else if (arg == "--duration-s") {
      if (!value(v)) return false;
      char* end = nullptr;
      double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(d) || d <= 0 || d > 1e7) {
        error = "bad --duration-s \"" + v + "\" (seconds above 0)";
        return false;
      }
      options.duration_s = d;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (options.out_path.empty()) {
    error = "--out FILE is required";
    return false;
  }
  if (options.all && have_offsets) {
    error = "--offsets and --all exclude each other";
    return false;
  }
  if (options.all) {
    options.ranges = {{0, static_cast<std::uint32_t>(kAreaBytes)}};
  } else if (!have_offsets) {
    options.ranges = DefaultRecordRanges();
  }
  return true;
}

bool SampleRanges(SimLink& link, const std::vector<RecordRange>& ranges,
                  std::vector<std::uint8_t>& out, std::string& error) {
  std::size_t total = 0;
  for (const RecordRange& r : ranges) total += r.width;
  out.assign(total, 0);
  LinkResult result = kLinkOkay;
  bool queued = false;
  auto process = [&]() {
    if (!link.LinkProcess(result)) {
      error = std::string("the exchange with the peer failed: ") +
              ResultMessages[result % kLinkResultCount];
      return false;
    }
    queued = false;
    return true;
  };
  std::size_t at = 0;
  for (const RecordRange& r : ranges) {
    for (std::uint32_t done = 0; done < r.width;) {
      std::uint32_t n = std::min(kChunkBytes, r.width - done);
      if (!link.LinkRead(r.offset + done, n, out.data() + at, result)) {
        if (result == kLinkFull && queued) {
          if (!process()) return false;
          continue;
        }
        error = std::string("cannot queue a read: ") + ResultMessages[result % kLinkResultCount];
        return false;
      }
      queued = true;
      done += n;
      at += n;
    }
  }
  return !queued || process();
}

RecordingWriter::RecordingWriter(std::ostream& out, std::vector<RecordRange> ranges,
                                 bool whole_area)
    : out_(out), ranges_(std::move(ranges)), whole_area_(whole_area) {
  out_ << RecordingHeaderLine();
}

void RecordingWriter::Line(std::uint64_t t_ms, std::uint32_t offset, const std::uint8_t* bytes,
                           std::uint32_t width) {
  out_ << RecordingValueLine(t_ms, offset, bytes, width);
  ++lines_;
}

void RecordingWriter::Sample(std::uint64_t t_ms, const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  for (const RecordRange& r : ranges_) {
    const std::uint8_t* now = bytes.data() + at;
    const std::uint8_t* before = first_ ? nullptr : last_.data() + at;
    if (!whole_area_) {
      if (!before || !std::equal(now, now + r.width, before)) Line(t_ms, r.offset, now, r.width);
    } else {
      // Everything the first time, in short lines; afterwards the runs that changed.
      std::uint32_t i = 0;
      while (i < r.width) {
        if (before && now[i] == before[i]) {
          ++i;
          continue;
        }
        std::uint32_t end = i + 1;
        if (!before) {
          end = std::min(r.width, i + kWholeAreaLine);
        } else {
          std::uint32_t last_changed = i;
          for (std::uint32_t j = i + 1; j < r.width && j - i < kWholeAreaLine; ++j) {
            if (now[j] != before[j]) last_changed = j;
            if (j - last_changed > kMergeGap) break;
          }
          end = last_changed + 1;
        }
        Line(t_ms, r.offset + i, now + i, end - i);
        i = end;
      }
    }
    at += r.width;
  }
  last_ = bytes;
  first_ = false;
  out_.flush();
}

void RecordingWriter::End(std::uint64_t t_ms) {
  out_ << RecordingEndLine(t_ms);
  out_.flush();
}

int RunRecorder(SimLink& link, const RecordOptions& options, std::ostream& out, std::ostream& err,
                const volatile std::sig_atomic_t* stop) {
  using Clock = std::chrono::steady_clock;
  RecordingWriter writer(out, options.ranges, options.all);
  std::vector<std::uint8_t> bytes;
  std::string error;
  const Clock::time_point start = Clock::now();
  const auto interval = std::chrono::milliseconds(options.interval_ms);
  auto elapsed_ms = [&]() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  long samples = 0;
  int code = 0;
  std::uint64_t t = 0;
  for (Clock::time_point next = start;; next += interval) {
    if (stop && *stop) break;
    if (options.duration_s > 0 && t >= options.duration_s * 1000.0) break;
    if (!SampleRanges(link, options.ranges, bytes, error)) {
      err << "zerafinSIM record: " << error << "; stopping\n";
      code = 1;
      break;
    }
    // The first sample is the recording's time 0.
    writer.Sample(samples == 0 ? 0 : t, bytes);
    ++samples;
    if (!out) break;
    // Sleep in short slices so that Ctrl+C and the end of the duration take effect at once,
    // whatever the interval.
    Clock::time_point wake = next + interval;
    if (options.duration_s > 0) {
      wake = std::min(wake, start + std::chrono::milliseconds(static_cast<std::int64_t>(
                                        std::ceil(options.duration_s * 1000.0))));
    }
    for (Clock::time_point now = Clock::now(); now < wake && !(stop && *stop); now = Clock::now()) {
      std::this_thread::sleep_for(std::min<Clock::duration>(wake - now, kStopCheck));
    }
    t = elapsed_ms();
  }
  writer.End(t);
  if (!out) {
    err << "zerafinSIM record: writing the recording failed\n";
    return 1;
  }
  err << "zerafinSIM record: " << samples << " samples, " << writer.lines_written()
      << " values written\n";
  return code;
}

namespace {

volatile std::sig_atomic_t g_stop = 0;
extern "C" void OnInterrupt(int) { g_stop = 1; }

}  // namespace

int RecordMain(int argc, char** argv) {
  RecordOptions options;
  std::string error;
  if (!ParseRecordArgs(argc, argv, options, error)) {
    std::cerr << "zerafinSIM record: " << error << "\nTry 'zerafinSIM record --help'.\n";
    return 2;
  }
  if (options.help) {
    std::cout << kRecordUsage;
    return 0;
  }
  std::ofstream out(options.out_path, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "zerafinSIM record: cannot create " << options.out_path << "\n";
    return 1;
  }
  SimLink& link = ProcessLink();
  link.LinkReset();
  LinkResult result = kLinkOkay;
  if (!link.LinkOpen(0, result)) {
    std::cerr << "zerafinSIM record: cannot open the link to a running peer: "
              << ResultMessages[result % kLinkResultCount] << "\n";
    return 1;
  }
  std::signal(SIGINT, OnInterrupt);
  int code = RunRecorder(link, options, out, std::cerr, &g_stop);
  link.LinkClose();
  std::cerr << "zerafinSIM record: wrote " << options.out_path << "\n";
  return code;
}
