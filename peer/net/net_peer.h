#pragma once
// zerafinSIM's data area on the network: the area served to other PCs (--listen), and the
// local copy of a server's area that a cockpit zerafinSIM serves to its displays (--connect).
// Both go through the peer's own lock on its area (SimPeer::Lock, SimPeer::Change).

#include <bitset>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "peer/data_area.h"
#include "peer/feed_freshness.h"
#include "peer/net/net_client.h"
#include "peer/net/net_server.h"
#include "peer/sim_peer.h"

namespace net {

// Serves a peer's area. Client writes go into it, the version words excepted.
class SharedAreaSource final : public AreaSource {
 public:
  explicit SharedAreaSource(SimPeer& peer) : peer_(peer) {}
  void Copy(const std::vector<Range>& ranges, std::uint8_t* area) override;
  void Write(const Chunk& write) override;
  // Not while a live feed's simulator is silent: the cockpits' values then lapse into no data.
  bool Fresh() override { return peer_.SourceLive(); }

 private:
  SimPeer& peer_;
};

// The cockpit's copy of the server's area, kept in the peer's area.
class CockpitCopy final : public ClientSink {
 public:
  explicit CockpitCopy(SimPeer& peer) : peer_(peer) {}
  void SetClient(NetClient* client) { client_ = client; }
  // Ranges to ask for from the start, before any display reads them: the offsets the cockpit
  // programs read, so that their first pass finds them here.
  void Want(const std::vector<Range>& ranges);
  std::vector<Range> WantedRanges() const;

  // The answer to one request (from any thread): 0 while the server is not connected, or while
  // a range it reads has not arrived yet (its subscription then goes out); otherwise the
  // peer's own answer, with the writes sent to the server rather than kept here (the
  // handshake's write to the version words stays local).
  std::optional<std::uintptr_t> Handle(std::uint8_t* block, std::size_t block_bytes);
  // The same as of `now_s` on the steady clock in seconds (the clock of the sink's as_of_s).
  std::optional<std::uintptr_t> Handle(std::uint8_t* block, std::size_t block_bytes, double now_s);

  void Connected(std::uint16_t simulator_code) override;
  void Update(const std::vector<Chunk>& chunks, double as_of_s) override;
  void Heartbeat(double as_of_s) override;
  void Disconnected() override;

 private:
  SimPeer& peer_;
  NetClient* client_ = nullptr;
  mutable std::mutex mutex_;  // what follows; taken before the peer's lock, never after
  bool connected_ = false;
  std::bitset<kAreaEnd> wanted_;  // what the displays have read
  std::bitset<kAreaEnd> have_;    // what the server has sent since it connected
  DataArea mirror_;               // the server's bytes as last sent
  FeedFreshness fresh_;           // live within a second of the last update or heartbeat
};

}  // namespace net
