#pragma once
// The network of a display in a browser's page: one client session at a time over the page's
// WebSocket, and the page's copy of the server's area that the display's link reads, as
// `zerafinSIM --connect` keeps one for the displays of its PC. Free of any I/O: the page's
// socket, key and status are behind PageSocket (platform/web over web/zerafin_net.js), and the
// caller polls with the time from the display's own loop.
//
// One thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peer/net/net_client.h"
#include "peer/net/net_peer.h"
#include "peer/net/net_session.h"
#include "peer/sim_peer.h"

namespace net {

// What the page shows of its connection ("connecting", "key needed", "key refused", "no data",
// "live").
enum class PageStatus { kConnecting, kKeyNeeded, kKeyRefused, kNoData, kLive };
const char* PageStatusText(PageStatus status);

// The page's side: its WebSocket (which opens again by itself about a second after it closed,
// unless held until the key changes), the key it keeps, what it shows.
class PageSocket {
 public:
  virtual ~PageSocket() = default;
  // The bytes received since the last call (maybe none) into `bytes`; false, once, when a socket
  // closed since (what it had not yet given is gone).
  virtual bool Take(std::vector<std::uint8_t>& bytes) = 0;
  virtual bool IsOpen() = 0;
  virtual void Send(const std::vector<std::uint8_t>& bytes) = 0;
  // Closes the socket; `until_key`: no new one until the page's key changes.
  virtual void Close(bool until_key) = 0;
  // The key's text the page keeps, if any (a secret: never logged).
  virtual std::optional<std::string> KeyText() = 0;
  // The server as the page names it ("ws://host:port/net").
  virtual std::string ServerName() = 0;
  virtual void ShowStatus(PageStatus status) = 0;
  // For the page's counters: an update came; a display's write was sent, or refused here.
  virtual void Updated() {}
  virtual void Wrote(bool sent) { (void)sent; }
  // A line for the page's console.
  virtual void Say(const std::string& line) = 0;
};

class PageClient final : public NetClient, private ClientSink {
 public:
  static constexpr double kPingAfterS = 1.0;   // nothing sent for a second: a ping
  static constexpr double kSilentLimitS = 3.0;  // nothing heard for three: the connection ends

  // Starts with the ranges the displays read (link/sim_values.h's SampledRanges), so that their
  // first passes find their values.
  PageClient(PageSocket& socket, const std::vector<Range>& first_ranges);

  // Reads what came, sends what is due, keeps the time-outs and the status. `now_s`: the steady
  // clock in seconds (the copy's freshness is told by the same clock).
  void Poll(double now_s);
  // The answer to one of the display's request blocks (0: no data), after a poll.
  std::optional<std::uintptr_t> Handle(std::uint8_t* block, std::size_t block_bytes, double now_s);
  // The copy's bytes (for the page's tests).
  const DataArea& Area() const { return peer_.area; }

  // NetClient: from the copy, on this thread.
  void Subscribe(const std::vector<Range>& ranges) override;
  void Write(const Chunk& write) override;

 private:
  void Connected(std::uint16_t simulator_code) override { copy_.Connected(simulator_code); }
  void Update(const std::vector<Chunk>& chunks, double as_of_s) override;
  void Heartbeat(double as_of_s) override { copy_.Heartbeat(as_of_s); }
  void Disconnected() override { copy_.Disconnected(); }

  void Begin(double now_s);
  void End(double now_s);
  void Lost(const std::string& why);
  void Flush(double now_s);
  void Show();

  PageSocket& socket_;
  SimPeer peer_;
  CockpitCopy copy_;
  ClientSession session_;
  std::vector<std::uint8_t> in_;
  std::string name_;
  ClientSession::KeyTrouble trouble_ = ClientSession::KeyTrouble::kNone;
  double last_in_s_ = 0, last_out_s_ = 0, now_s_ = 0;
  bool named_ = false;
  bool open_ = false;  // a session runs on the open socket
  std::optional<PageStatus> shown_;
};

}  // namespace net
