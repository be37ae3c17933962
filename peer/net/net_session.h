#pragma once
// One cockpit client's session with a server (docs/network.md, "A session"), free of any I/O:
// the bytes that came and the time go in; the bytes to send, the sink's calls and the lines for
// the log come out. The hello, the login with the proof of the key, the welcome with the
// server's proof, the subscription, updates, heartbeats and refusals, the seals of every frame
// after the login, and when the values stop and start being fresh. The connection itself (its
// socket, the ping and silence watchdog, reconnecting) is the caller's: the Asio client of
// `zerafinSIM --connect`, and the browser's page over its WebSocket.
//
// One thread at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "peer/feed_freshness.h"
#include "peer/net/net_access.h"
#include "peer/net/net_client.h"
#include "peer/net/net_protocol.h"

namespace net {

struct SessionConfig {
  int rate_hz = 60;
  std::optional<Key> key;
  // The server as the log names it ("host:port").
  std::string name;
  // How this program is given a key, for the line that says the server asks for one.
  std::string key_advice = "start with --key-file";
};

// How late a frame from the server is, from its time stamp. The two PCs' clocks differ by an
// unknown amount, so the least (arrival - stamp) seen lately stands for a frame that was not
// held up at all; one that took longer is late by the difference (a lost segment resent, a
// queue on the way). The least is kept over two windows of 30 s, so the slow drift of two
// clocks never adds up to a delay.
class Lateness {
 public:
  void Reset() { started_ = false; }
  // Seconds late, for a frame stamped `sent_ms` that arrived at `now_s`.
  double Late(std::uint32_t sent_ms, double now_s);

 private:
  bool started_ = false;
  std::uint32_t base_ = 0;
  std::int32_t current_ = 0, previous_ = 0;
  double window_s_ = 0;
};

class ClientSession {
 public:
  enum class KeyTrouble {
    kNone,
    kNeeded,   // the server asks for a key and this side has none
    kRefused,  // the server refused the key, or did not prove that it holds it
  };

  ClientSession(SessionConfig config, ClientSink& sink);

  // What the sessions from the next Begin on use (the browser's key may change between them).
  SessionConfig& Config() { return config_; }
  // A new connection is up: the session starts over, waiting for the server's hello.
  void Begin();
  // Bytes that came on the connection (any cut of the stream). False once the session has
  // ended: EndReason says why, and the bye it owes the server is in the outgoing bytes.
  bool Receive(const std::uint8_t* data, std::size_t size, double now_s);
  // Ends the session from this side (the caller closes the connection once the bye is out).
  void Close(const std::string& reason);
  // The connection is gone: the sink hears of it when the server had welcomed this side. True
  // when it had.
  bool Lost();
  // Time passing: says once when the values stop being fresh, and once when they come back.
  void Tick(double now_s);

  // Replaces the subscription: sent now when welcomed, and after each welcome.
  void Subscribe(const std::vector<Range>& ranges);
  // Sends a write when welcomed (false otherwise: dropped).
  bool Write(const Chunk& write);
  // A ping (the connection's watchdog asks for one after a second of quiet).
  void Ping();

  // The bytes to send since the last call, whole frames, sealed once the login is out.
  std::vector<std::uint8_t> TakeOutgoing();
  bool HasOutgoing() const { return !out_.empty(); }

  bool Welcomed() const { return welcomed_; }
  bool Ended() const { return ended_; }
  const std::string& EndReason() const { return end_reason_; }
  // Whether the server said in its hello that it applies writes.
  bool WritesApplied() const { return writes_applied_; }
  // Whether the values came within the last second, as of the last Tick.
  bool Fresh() const { return welcomed_ && fresh_.Live(); }
  KeyTrouble Trouble() const { return trouble_; }

  // A line for the log; the same line twice in a row is said once.
  void Note(const std::string& line);
  // The next line is said even when it is the last one again.
  void ForgetLastNote() { last_note_.clear(); }
  // Where the lines go ("zerafinSIM: " is the caller's); none: not said.
  std::function<void(const std::string& line)> on_note;

 private:
  bool OnFrame(const Frame& frame, double now_s, std::string& reason);
  bool OnHello(const Frame& frame, std::string& reason);
  bool OnWelcome(const Frame& frame, double now_s, std::string& reason);
  void Send(const std::vector<std::uint8_t>& frames);
  void End(const std::string& reason, bool say_bye);
  double AsOf(std::uint32_t sent_ms, double now_s);

  SessionConfig config_;
  ClientSink& sink_;
  FrameReader reader_;
  std::optional<FrameSealer> sealer_;
  std::optional<FrameOpener> opener_;
  std::vector<std::uint8_t> out_;
  std::vector<Range> wanted_;
  Challenges challenges_;
  SessionKeys keys_;
  FeedFreshness fresh_;  // the same rule as the cockpit copy's
  Lateness lateness_;
  double as_of_ = 0;
  double welcomed_s_ = 0;
  std::string end_reason_;
  std::string last_note_;
  KeyTrouble trouble_ = KeyTrouble::kNone;
  std::uint16_t simulator_code_ = 0;
  bool begun_ = false;
  bool hello_seen_ = false;
  bool welcomed_ = false;
  bool ended_ = false;
  bool writes_applied_ = false;
  bool stale_said_ = false;
  bool refusal_noted_ = false;
};

}  // namespace net
