/*
 * Samples byte ranges of a running peer at a fixed interval and writes the changes as lines of a
 * recording. In each round RunRecorder has SampleRanges read the ranges into one packed buffer,
 * which the RecordingWriter compares with the buffer before it. Reader and writer both find a
 * range by adding up the widths before it, so they must be given the same ranges in the same
 * order. The link must be open beforehand.
 */
#include "peer/sources/recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include "peer/data_area.h"
#include "peer/sources/recording.h"

namespace {

constexpr std::uint32_t kChunkBytes = 8192;          // one read record; three fit in a block
constexpr std::uint32_t kWholeAreaLine = 32;         // bytes per line when recording everything
constexpr std::uint32_t kMergeGap = 4;               // unchanged bytes a change line may span
constexpr std::chrono::milliseconds kStopCheck{50};  // how soon Ctrl+C is noticed

}  // namespace

static_assert(CatalogueIsSound(kAreaBytes));

std::vector<RecordRange> DefaultRecordRanges() {
  return SampledRanges();
}

bool SampleRanges(SimLink& link, const std::vector<RecordRange>& ranges,
                  std::vector<std::uint8_t>& out, std::string& error) {
  std::size_t total = 0;
  for (const RecordRange& r : ranges) total += r.width;
  // Sized once, before the first read: LinkRead is handed addresses inside this buffer, so it must
  // not grow or move until the exchange is done.
  out.assign(total, 0);
  LinkResult result = kLinkOkay;
  bool queued = false;
  auto process = [&]() {
    if (!link.LinkProcess(result)) {
      // The remainder keeps the index inside the message table whatever result comes back.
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
        // A full block is exchanged and the same piece tried again, as `done` and `at` have not
        // moved. If the block is full with nothing queued, an exchange would not help and the loop
        // would never end, so that is an error.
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
  // Sends the last, partly filled block. With no ranges nothing is queued, and the call succeeds
  // without an exchange.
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

// `bytes` must hold the ranges packed in the order of ranges_, as SampleRanges delivers them.
void RecordingWriter::Sample(std::uint64_t t_ms, const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  for (const RecordRange& r : ranges_) {
    const std::uint8_t* now = bytes.data() + at;
    const std::uint8_t* before = first_ ? nullptr : last_.data() + at;
    if (!whole_area_) {
      // One changed byte writes the whole range again, so a line never holds part of a range.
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
          // Stretches the run over short gaps, since a new line costs more text than a few
          // unchanged bytes. Changes at 10 and 15 share a line, as the gap 11 to 14 is four bytes;
          // changes at 10 and 16 make two. The run ends at its last changed byte, so the unchanged
          // bytes after it are left out.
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
  // Flushed after each sample so that a failed write shows in the stream's state, which
  // RunRecorder tests right after.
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
  // A steady clock, so setting the system time during a recording does not bend its times.
  const Clock::time_point start = Clock::now();
  const auto interval = std::chrono::milliseconds(options.interval_ms);
  auto elapsed_ms = [&]() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  long samples = 0;
  int code = 0;
  std::uint64_t t = 0;
  // `next` moves on by whole intervals from the start, so the time a sample takes does not add up:
  // at 100 ms the wake times are 100, 200 and 300. After a slow sample the wake time may already
  // be past, and the next one follows at once.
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
      // Rounded up so that `t`, in whole milliseconds, has reached the duration on waking and no
      // extra sample is taken: 1.2345 s wakes at 1235 ms.
      wake = std::min(wake, start + std::chrono::milliseconds(static_cast<std::int64_t>(
                                        std::ceil(options.duration_s * 1000.0))));
    }
    for (Clock::time_point now = Clock::now(); now < wake && !(stop && *stop); now = Clock::now()) {
      std::this_thread::sleep_for(std::min<Clock::duration>(wake - now, kStopCheck));
    }
    t = elapsed_ms();
  }
  // The end line is written after a link failure too. Its time is never before the last value's,
  // because `t` only grows.
  writer.End(t);
  if (!out) {
    err << "zerafinSIM record: writing the recording failed\n";
    return 1;
  }
  err << "zerafinSIM record: " << samples << " samples, " << writer.lines_written()
      << " values written\n";
  return code;
}
