#pragma once
// The live feed from FlightGear: one text line per UDP packet, written by FlightGear's generic
// protocol from peer/sources/flightgear/zerafin.xml, parsed whole and then mapped into the
// data area.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "peer/data_area.h"
#include "peer/feed_freshness.h"
#include "peer/sources.h"
#include "peer/sources/udp_receiver.h"

// The fields of a packet, in the order zerafin.xml sends them.
enum FlightGearField {
  kFgHeading,          // /orientation/heading-deg
  kFgHeadingMagnetic,  // /orientation/heading-magnetic-deg
  kFgPitch,            // /orientation/pitch-deg, positive nose up
  kFgRoll,             // /orientation/roll-deg, positive right wing down
  kFgAltitude,         // /position/altitude-ft
  kFgAirspeed,         // /velocities/airspeed-kt
  kFgVerticalSpeed,    // /velocities/vertical-speed-fps
  kFgCom1,
  kFgCom1Standby,
  kFgCom2,
  kFgNav1,
  kFgNav2,
  kFgNav1Radial,
  kFgNav2Radial,
  kFgNav1Deflection,  // -1 ... 1, positive = needle right
  kFgNav2Deflection,
  kFgGlideslope,  // -1 ... 1, positive = needle up (below the glide path)
  kFgAdfFrequency,
  kFgAdfBearing,  // relative to the nose
  kFgSquawk,
  kFlightGearFieldCount
};

// The property each field carries, as zerafin.xml names it.
extern const std::array<const char*, kFlightGearFieldCount> kFlightGearProperties;

inline constexpr std::size_t kMaxFlightGearPacketBytes = 4096;

using FlightGearSample = std::array<double, kFlightGearFieldCount>;

// Parses one packet (one line, fields separated by commas, an optional line end). On error
// returns false with a message naming the field; `out` is then unspecified.
bool ParseFlightGearPacket(std::string_view packet, FlightGearSample& out, std::string& error);

// Writes a parsed sample into the offsets. A radio value that has no BCD form (a radio that
// is off, a frequency outside the band) leaves that radio's bytes as they were.
void ApplyFlightGearSample(const FlightGearSample& sample, DataArea& area);

// Every byte ApplyFlightGearSample may write.
AreaBits FlightGearBytes();

// What a display may set in FlightGear, in the order of zerafin.xml's input chunks.
enum FlightGearInput {
  kFgInCom1,        // /instrumentation/comm[0]/frequencies/selected-mhz
  kFgInCom2,        // /instrumentation/comm[1]/frequencies/selected-mhz
  kFgInNav1,        // /instrumentation/nav[0]/frequencies/selected-mhz
  kFgInNav2,        // /instrumentation/nav[1]/frequencies/selected-mhz
  kFgInNav1Radial,  // /instrumentation/nav[0]/radials/selected-deg
  kFgInNav2Radial,  // /instrumentation/nav[1]/radials/selected-deg
  kFgInAdf,         // /instrumentation/adf/frequencies/selected-khz
  kFgInSquawk,      // /instrumentation/transponder/id-code
  kFlightGearInputCount
};

// The property each input carries, as zerafin.xml's input part names it.
extern const std::array<const char*, kFlightGearInputCount> kFlightGearInputProperties;

// Whether FlightGear takes a value written at `offset` (a byte of one of the inputs above).
bool FlightGearTakes(std::uint32_t offset);
// FlightGear's input line for the settings as `area` holds them: every input, in order.
std::string FlightGearInputLine(const DataArea& area);

// The feed: drains the waiting packets on every update and applies the newest good one.
// Rejected packets are reported through `log`, at most once every `log_interval_s`. Packets from
// a sender that `accept` refuses are dropped before they are read (the check reports them).
// Until the first good packet, and while none has come for a second, the feed has no data for
// any of its bytes; `log` says "waiting for FlightGear at WHERE" at the first update, and then
// each change.
//
// With an input port (FlightGear's own `--generic=socket,in,...`), a display's write to a
// radio or a course is taken: the next update sends FlightGear one input line with every input
// as FlightGear last sent it but the written one, and the area shows the value once FlightGear
// sends it back. Without one, and for every other value, a write is refused.
class FlightGearFeed : public ValueSource, private AreaWriteHook {
 public:
  using Log = std::function<void(const std::string&)>;
  FlightGearFeed(std::unique_ptr<UdpReceiver> receiver, Log log, double log_interval_s = 5.0,
                 UdpSenderCheck accept = nullptr, std::string where = "",
                 std::optional<UdpSender> input = std::nullopt);
  bool Update(double now_s, DataArea& area, std::string& error) override;
  AreaWriteHook* WriteHook() override { return this; }
  long inputs_sent() const { return inputs_sent_; }
  const AreaBits* NoData() const override { return &no_data_; }
  bool Live() const override { return freshness_.Live(); }
  long accepted() const { return accepted_; }
  long rejected() const { return rejected_; }
  long refused() const { return refused_; }

 private:
  WriteVerdict OnAreaWrite(const AreaWrite& write, const DataArea& area) override;
  void SendInput(const DataArea& area);

  std::unique_ptr<UdpReceiver> receiver_;
  std::optional<UdpSender> input_;
  std::mutex written_mutex_;  // written_ and heard_: the displays' threads and the update's
  std::map<std::uint32_t, std::uint8_t> written_;  // bytes written since the last input line
  bool heard_ = false;  // a good packet came: there are FlightGear's values to send back
  long inputs_sent_ = 0;
  std::string last_send_error_;
  Log log_;
  double log_interval_s_;
  UdpSenderCheck accept_;
  std::string where_;
  bool announced_ = false;
  FeedFreshness freshness_;
  AreaBits owned_ = FlightGearBytes();
  AreaBits no_data_ = owned_;
  long refused_ = 0;
  double last_log_s_ = -1e300;
  long accepted_ = 0;
  long rejected_ = 0;
  long unreported_ = 0;
  std::string last_rejection_;
};
