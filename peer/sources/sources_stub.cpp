/*
 * Provides sources that are all unavailable: the demo flight is null without a message, replay and
 * the FlightGear feed set an error, and recording returns exit code 2.
 */
#include "peer/sources.h"

// Placeholder sources until the real ones land.
std::unique_ptr<ValueSource> MakeDemoFlight() { return nullptr; }
std::unique_ptr<ValueSource> MakeReplay(const std::string&, double, bool, std::string& error) {
  error = "replay is not available";
  return nullptr;
}
std::unique_ptr<ValueSource> MakeFlightGearFeed(int, std::string& error) {
  error = "the FlightGear feed is not available";
  return nullptr;
}
#include <cstdio>
int RecordMain(int, char**) {
  std::fprintf(stderr, "zerafinSIM: recording is not available\n");
  return 2;
}
