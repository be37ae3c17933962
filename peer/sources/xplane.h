#pragma once
// The live feed from X-Plane over its UDP interface (no plug-in needed): zerafinSIM asks for
// each dataref it needs with an RREF request, X-Plane answers with "RREF" packets of index and
// value pairs at the asked rate, and the feed puts each value into the data area in the
// encodings every source uses. A display's write to a value X-Plane owns goes back as a DREF.
// `--xplane auto` finds X-Plane by its beacon (BECN).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link/sim_values.h"
#include "peer/area_writes.h"
#include "peer/data_area.h"
#include "peer/feed_freshness.h"
#include "peer/sources.h"
#include "peer/sources/udp_receiver.h"

inline constexpr int kXPlanePort = 49000;  // X-Plane's usual receive port
inline constexpr int kXPlaneBeaconPort = 49707;
inline constexpr const char* kXPlaneBeaconGroup = "239.255.1.1";
inline constexpr std::size_t kRrefRequestBytes = 413;  // "RREF\0", frequency, index, path[400]
inline constexpr std::size_t kDrefRequestBytes = 509;  // "DREF\0", value, path[500]
inline constexpr std::size_t kMaxXPlanePacketBytes = 65536;

// The requests, laid out as X-Plane reads them (little-endian, paths zero-filled). A path
// longer than its field is cut (none of ours is).
std::string RrefRequest(std::int32_t frequency_hz, std::int32_t index, std::string_view path);
std::string DrefRequest(float value, std::string_view path);

struct RrefValue {
  std::int32_t index = 0;
  float value = 0;
};
// An "RREF" answer: the header and one or more pairs of index and value. False, with the
// reason, for anything else (too short, a length that is not whole pairs, another message).
bool ParseRrefReply(std::string_view packet, std::vector<RrefValue>& out, std::string& error);

struct XPlaneBeacon {
  int major = 0, minor = 0;
  std::int32_t host_id = 0;  // 1 X-Plane, 2 Plane Maker
  std::int32_t version = 0;  // 120100
  std::uint32_t role = 0;    // 1 master, 2 external visual, 3 instructor station
  int port = 0;              // where X-Plane listens
  std::string computer_name;
};
// A "BECN" packet. False, with the reason, for anything else.
bool ParseXPlaneBeacon(std::string_view packet, XPlaneBeacon& out, std::string& error);

// How a dataref's value becomes the bytes of its catalogue values.
enum class XPlaneConversion {
  kKnots,           // airspeed, knots
  kFeet,            // altitude, feet
  kFeetPerMinute,   // vertical speed
  kHeadingDegrees,  // the heading indicator, degrees magnetic (also turns the ADF card)
  kPitchDegrees,    // positive nose up
  kRollDegrees,     // positive right wing down
  kRadio10kHz,      // COM and NAV: 10 kHz units, 11805 = 118.05 MHz
  kAdfKhz,          // whole kHz
  kSquawk,          // the four digits as a decimal number
  kCourseDegrees,   // OBS, degrees
  kCourseDots,      // course deviation, dots, +-2.5 full scale, positive needle right
  kGlideslopeDots,  // glideslope deviation, dots, +-2.5 full scale, positive needle up
  kBearingDegrees,  // ADF relative bearing
};

struct XPlaneDataref {
  const char* path;
  const char* unit;
  XPlaneConversion conversion;
  std::array<const SimValue*, 2> values;  // what it writes (the second may be null)
  bool writable;                          // a display's write goes to X-Plane as a DREF
};

// The datarefs the feed asks for; a dataref's index in RREF is its place here.
extern const std::array<XPlaneDataref, 18> kXPlaneDatarefs;

// Puts one value into the area. False, writing nothing, when it has no form there (not a
// number, a radio frequency outside the band, a squawk that is not four octal digits).
bool ApplyXPlaneValue(const XPlaneDataref& dataref, float value, DataArea& area);
// The value to send as a DREF for what the area holds at the dataref's bytes. False when the
// bytes hold no valid value (a BCD digit above 9, an octal digit above 7).
bool XPlaneValueOf(const XPlaneDataref& dataref, const DataArea& area, float& value);

struct XPlaneConfig {
  std::string host = "127.0.0.1";  // X-Plane's address; empty with `find` set
  int port = kXPlanePort;
  bool find = false;               // listen for its beacon instead
  std::string find_name;           // with `find`: only the X-Plane on this computer (or address)
  int local_port = 0;              // ours; 0: any free one
  int rate_hz = 30;
  int beacon_port = kXPlaneBeaconPort;
};

// The feed. Update drains the packets that came, applies the good values, asks again about once
// a second while X-Plane is silent, and sends the DREFs of the displays' writes. Before the first
// packet and after a second of silence none of its values has data; nor has one whose last value
// was not a number. Messages go to `log`.
class XPlaneFeed : public ValueSource, public AreaWriteHook {
 public:
  using Log = std::function<void(const std::string&)>;
  // `socket` is open on our port; `beacon` (with config.find) on the beacon's port.
  XPlaneFeed(const XPlaneConfig& config, std::unique_ptr<UdpReceiver> socket,
             std::unique_ptr<UdpReceiver> beacon, Log log, UdpSenderCheck accept);
  // Asks X-Plane to stop sending.
  ~XPlaneFeed() override;

  bool Update(double now_s, DataArea& area, std::string& error) override;
  const AreaBits* NoData() const override { return &no_data_; }
  bool Live() const override { return freshness_.Live(); }
  AreaWriteHook* WriteHook() override { return this; }
  WriteVerdict OnAreaWrite(const AreaWrite& write, const DataArea& area) override;

  long accepted() const { return accepted_; }
  long rejected() const { return rejected_; }
  long refused() const { return refused_; }
  // "ADDR:PORT" of the X-Plane it talks to; empty while it looks for one.
  std::string Target() const;

 private:
  void Subscribe(int frequency_hz);
  void TakeBeacons(double now_s);
  void Take(const std::string& packet, double now_s, DataArea& area);
  void Say(const std::string& text) {
    if (log_) log_(text);
  }

  XPlaneConfig config_;
  std::unique_ptr<UdpReceiver> socket_;
  std::unique_ptr<UdpReceiver> beacon_;
  Log log_;
  UdpSenderCheck accept_;
  std::string target_address_;  // numeric; empty while looking
  int target_port_ = 0;
  std::string target_name_;              // its computer, when a beacon named it
  std::atomic<bool> has_target_{false};  // for the displays' threads
  bool started_ = false;
  double last_ask_s_ = -1e300;
  FeedFreshness freshness_;
  std::array<bool, 18> have_{};  // a good value since the feed last went live
  AreaBits owned_;               // the bytes of every catalogue value (ours or without data)
  AreaBits no_data_;
  long accepted_ = 0, rejected_ = 0, refused_ = 0, unreported_ = 0;
  double last_report_s_ = -1e300;
  std::string last_rejection_;

  // From the displays' threads (OnAreaWrite) to Update.
  std::mutex writes_mutex_;
  std::vector<std::string> drefs_;        // requests to send
  std::vector<std::string> write_notes_;  // lines to log
  std::set<std::string> refused_values_;  // names already logged as refused
};

// Opens the sockets for `config` and makes the feed; messages go to standard error.
std::unique_ptr<ValueSource> MakeXPlaneFeed(const XPlaneConfig& config, UdpSenderCheck accept,
                                            std::string& error);
