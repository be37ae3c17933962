#pragma once
// Sources of live values for the peer's data area: the built-in demo flight, a recording being
// replayed, a live feed from FlightGear.

#include <memory>
#include <string>

#include "peer/data_area.h"

class ValueSource {
 public:
  virtual ~ValueSource() = default;
  // Brings the area up to date for `now_s` seconds since the source started. Returns false
  // when the source has ended (a replay played once) or failed; `error` then says why (empty
  // for a normal end).
  virtual bool Update(double now_s, DataArea& area, std::string& error) = 0;
};

std::unique_ptr<ValueSource> MakeDemoFlight();
// speed 1 = real time; loop replays from the start when the end is reached.
std::unique_ptr<ValueSource> MakeReplay(const std::string& path, double speed, bool loop,
                                        std::string& error);
std::unique_ptr<ValueSource> MakeFlightGearFeed(int udp_port, std::string& error);

// `zerafinSIM record ...`: samples chosen offsets (or the whole area) of a running peer through
// the link, as a client, into a recording. Returns the process exit code.
int RecordMain(int argc, char** argv);
