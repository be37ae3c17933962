#pragma once
// Sources of live values for the peer's data area: the built-in demo flight, a recording being
// replayed, a live feed from FlightGear.

#include <functional>
#include <memory>
#include <string>

#include "peer/area_writes.h"
#include "peer/data_area.h"

class ValueSource {
 public:
  virtual ~ValueSource() = default;
  // Brings the area up to date for `now_s` seconds since the source started. Returns false
  // when the source has ended (a replay played once) or failed; `error` then says why (empty
  // for a normal end).
  virtual bool Update(double now_s, DataArea& area, std::string& error) = 0;
  // What hears of the displays' writes while this source feeds the area (null: they go into
  // the area as they are). It lives as long as the source.
  virtual AreaWriteHook* WriteHook() { return nullptr; }
  // The bytes the source has no value for as of its last Update (a live feed before its first
  // packet, after a second of silence, or a value its simulator sent as not a number): the
  // displays' reads of them fail until it has. Null: every value the source writes is good.
  virtual const AreaBits* NoData() const { return nullptr; }
  // Whether the simulator it follows is sending, as of its last Update (a replay or the demo
  // flight always is). While it is not, a network server of this area stops telling its
  // cockpits that its values are current, so they show no data too.
  virtual bool Live() const { return true; }
};

std::unique_ptr<ValueSource> MakeDemoFlight();
// speed 1 = real time; loop replays from the start when the end is reached.
std::unique_ptr<ValueSource> MakeReplay(const std::string& path, double speed, bool loop,
                                        std::string& error);
// Who may feed the area: true to take a packet from the sender at `address` (numeric) and
// `port`. A check that says no also reports the refusal; the packet is dropped unread.
using UdpSenderCheck = std::function<bool(const std::string& address, int port)>;
// Listens on bind_address:udp_port (a numeric address; "127.0.0.1" by default on the command
// line). Without `accept` every sender is heard.
// With `input_port` (0: none), the displays' writes to the radios and courses go to FlightGear's
// input at input_address:input_port.
std::unique_ptr<ValueSource> MakeFlightGearFeed(const std::string& bind_address, int udp_port,
                                                UdpSenderCheck accept, std::string& error,
                                                const std::string& input_address = "127.0.0.1",
                                                int input_port = 0);
