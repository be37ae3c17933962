#include "peer/net/net_relay.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link_os.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "peer/net/net_server.h"
#include "peer/options.h"
#include "peer/sources/recorder.h"

namespace {

const char* const kRelayUsage = R"(Usage: zerafinSIM relay --listen ADDR:PORT [options]
Serves the network from the simulator's interface module on this PC (or a zerafinSIM serving
the link here), as a client of it: cockpit PCs connect with zerafinSIM --connect. It reads from
the simulator only what its clients have asked for, one exchange per batch, and carries on when
the simulator goes away and comes back.

  --listen ADDR:PORT          serve on ADDR:PORT (0.0.0.0 for every network of this PC)
  --class UIPCMAIN|FS98MAIN   talk only to the peer of that window class (default: either)
  --allow CIDR                accept clients from CIDR only (repeatable; default loopback only)
  --key-file FILE             accept only clients that hold the key in FILE
  --allow-writes              pass the clients' writes on to the simulator (default: refuse)
  --rate HZ                   read the simulator at most HZ times a second (default 60)
)";

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void OnRelayStop(int) { stop_requested = 1; }

// The link's OS services, finding only the peer window of one class.
class OneClassLinkOs final : public LinkOs {
 public:
  OneClassLinkOs(LinkOs& os, std::string window_class) : os_(os), class_(std::move(window_class)) {}
  OsHandle FindPeerWindow(const char* window_class) override {
    if (!class_.empty() && class_ != window_class) return 0;
    return os_.FindPeerWindow(window_class);
  }
  std::uint32_t RegisterMessage(const char* name) override { return os_.RegisterMessage(name); }
  std::uint16_t AddAtom(const char* name) override { return os_.AddAtom(name); }
  void DeleteAtom(std::uint16_t atom) override { os_.DeleteAtom(atom); }
  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override {
    return os_.CreateMapping(name, bytes);
  }
  std::uint8_t* MapView(OsHandle mapping) override { return os_.MapView(mapping); }
  void UnmapView(std::uint8_t* view) override { os_.UnmapView(view); }
  void CloseMapping(OsHandle mapping) override { os_.CloseMapping(mapping); }
  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam,
                 std::intptr_t lparam, std::uint32_t timeout_ms, std::uintptr_t* reply) override {
    return os_.SendTimed(window, message, wparam, lparam, timeout_ms, reply);
  }
  bool PeerWindowExists(OsHandle window) override { return os_.PeerWindowExists(window); }
  std::string PeerFailureReason() override { return os_.PeerFailureReason(); }
  std::uint32_t LastError() override { return os_.LastError(); }
  std::uint32_t ProcessId() override { return os_.ProcessId(); }
  void Pause(std::uint32_t ms) override { os_.Pause(ms); }
  std::uint64_t TickCount() override { return os_.TickCount(); }

 private:
  LinkOs& os_;
  std::string class_;
};

// What the relay serves: its copy of the ranges its clients asked for, read from the peer.
class RelayArea final : public net::AreaSource {
 public:
  void Copy(const std::vector<net::Range>& ranges, std::uint8_t* area) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const net::Range& r : ranges) std::memcpy(area + r.offset, bytes_.data() + r.offset, r.width);
  }
  void Write(const net::Chunk& write) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writes_.size() < 4096) writes_.push_back(write);
  }
  void Subscribed(const std::vector<net::Range>& ranges) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges_ = ranges;
  }
  // What it serves is current while the simulator answered within its polling period and a
  // little: a simulator that stalls stops the heartbeats, and the cockpits show no data.
  bool Fresh() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::steady_clock::now() - sampled_ <= fresh_for_;
  }
  void SetPeriod(std::chrono::microseconds period) {
    std::lock_guard<std::mutex> lock(mutex_);
    fresh_for_ = std::chrono::milliseconds(150) + period;
  }
  bool Up(std::optional<std::uint16_t>& code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (up_) code = code_;
    return up_;
  }

  // For the polling thread.
  void Take(std::vector<net::Range>& ranges, std::vector<net::Chunk>& writes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges = ranges_;
    writes.swap(writes_);
    writes_.clear();
  }
  // True when any byte changed.
  bool Store(const std::vector<RecordRange>& ranges, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t at = 0;
    bool changed = false;
    for (const RecordRange& r : ranges) {
      changed = changed || std::memcmp(bytes_.data() + r.offset, bytes.data() + at, r.width) != 0;
      std::memcpy(bytes_.data() + r.offset, bytes.data() + at, r.width);
      at += r.width;
    }
    return changed;
  }
  void SetUp(bool up, std::uint16_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (up) sampled_ = std::chrono::steady_clock::now();
    up_ = up;
    code_ = code;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(net::kAreaEnd);
  std::vector<net::Range> ranges_;
  std::vector<net::Chunk> writes_;
  bool up_ = false;
  std::uint16_t code_ = 0;
  std::chrono::steady_clock::time_point sampled_{};
  std::chrono::steady_clock::duration fresh_for_ = std::chrono::milliseconds(170);
};

}  // namespace

int RelayMain(int argc, char** argv) {
  std::vector<std::string> args;
  int rate_hz = 60;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kRelayUsage, stdout);
      return 0;
    }
    if (a == "--rate" || a.rfind("--rate=", 0) == 0) {
      std::string v = a == "--rate" ? (i + 1 < argc ? argv[++i] : "") : a.substr(7);
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 1000) {
        std::fprintf(stderr, "zerafinSIM relay: bad value for --rate: '%s' (expected 1 to 1000 Hz)\n",
                     v.c_str());
        return 2;
      }
      rate_hz = static_cast<int>(n);
      continue;
    }
    const std::string name = a.substr(0, a.find('='));
    if (a.rfind("--", 0) == 0 && name != "--listen" && name != "--class" && name != "--allow" &&
        name != "--key-file" && name != "--allow-writes") {
      std::fprintf(stderr, "zerafinSIM relay: unknown argument '%s'\nTry 'zerafinSIM relay --help'.\n",
                   a.c_str());
      return 2;
    }
    args.push_back(a);
  }
  SimOptions options;
  options.window_class.clear();
  std::string error;
  const bool class_given = [&] {
    for (const std::string& a : args) {
      if (a.rfind("--class", 0) == 0) return true;
    }
    return false;
  }();
  if (ParseSimOptions(args, options, error) != ParseOutcome::kRun || options.net.listen.host.empty()) {
    if (error.empty()) error = "--listen ADDR:PORT is needed";
    std::fprintf(stderr, "zerafinSIM relay: %s\nTry 'zerafinSIM relay --help'.\n", error.c_str());
    return 2;
  }

  net::ServerConfig config;
  config.host = options.net.listen.host;
  config.port = options.net.listen.port;
  config.allow = options.net.allow;
  config.allow_writes = options.net.allow_writes;
  if (!options.net.key_file.empty()) {
    config.key.emplace();
    if (!net::LoadKeyFile(options.net.key_file, *config.key, error)) {
      std::fprintf(stderr, "zerafinSIM relay: %s\n", error.c_str());
      return 1;
    }
  }
  RelayArea area;
  area.SetPeriod(std::chrono::microseconds(1000000 / rate_hz));
  std::unique_ptr<net::NetServer> server = net::StartNetServer(config, area, error);
  if (!server) {
    std::fprintf(stderr, "zerafinSIM relay: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "zerafinSIM relay: serving the network on %s port %d\n",
               config.host.c_str(), server->Port());
  std::signal(SIGINT, OnRelayStop);
  std::signal(SIGTERM, OnRelayStop);
  std::printf("ready\n");
  std::fflush(stdout);

  OneClassLinkOs os(PlatformLinkOs(), class_given ? options.window_class : "");
  SimLink link(os);
  LinkSession session(link);
  session.Start();
  const auto period = std::chrono::microseconds(1000000 / rate_hz);
  auto next = std::chrono::steady_clock::now();
  bool was_up = false;
  std::vector<net::Range> ranges;
  std::vector<net::Chunk> writes;
  std::vector<RecordRange> reads;
  std::vector<std::uint8_t> bytes;
  while (!stop_requested) {
    bool up = session.BeginPass();
    if (up) {
      area.Take(ranges, writes);
      LinkResult result = kLinkOkay;
      bool queued = false;
      for (const net::Chunk& w : writes) {
        if (!link.LinkWrite(w.range.offset, w.range.width, w.bytes.data(), result)) {
          if (queued && link.LinkProcess(result)) {
            queued = false;
            if (link.LinkWrite(w.range.offset, w.range.width, w.bytes.data(), result)) queued = true;
          }
          continue;
        }
        queued = true;
      }
      if (queued) link.LinkProcess(result);
      // The version words every time, so a simulator that went away is noticed even with no
      // client, and its code shown to the next one.
      reads.assign(1, RecordRange{kInterfaceVersionOffset, kVersionWordsEnd - kInterfaceVersionOffset});
      for (const net::Range& r : ranges) reads.push_back(RecordRange{r.offset, r.width});
      if (session.Up() && SampleRanges(link, reads, bytes, error)) {
        // What changed goes out to the cockpits now, not at a tick of their own.
        if (area.Store(reads, bytes)) server->Changed();
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 4, 4);
        area.SetUp(true, static_cast<std::uint16_t>(SimulatorCode(word)));
      } else {
        up = false;
      }
    }
    if (!up) area.SetUp(false, 0);
    if (up != was_up) {
      std::fprintf(stderr, up ? "zerafinSIM relay: the simulator is there; serving\n"
                              : "zerafinSIM relay: the simulator is not there; clients wait\n");
      std::fflush(stderr);
      was_up = up;
    }
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
  session.End();
  server.reset();
  std::fflush(stdout);
  std::fflush(stderr);
  return 0;
}
