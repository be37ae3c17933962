#pragma once
// Instruments where their holes are: a panel's settings may give each instrument its place and
// size in the window's pixels (`airspeed = X Y SIZE`: the top-left corner of its square from
// the window's top-left corner, and the square's side). The frame is drawn as always, then each
// instrument's drawing is moved and sized on screen as a whole, case, clipping and no-data flag
// with it; instruments the settings leave out are not drawn. With no places the frame is left
// as it is.

#include <span>
#include <string>
#include <vector>

#include "glpanel/draw_list.h"
#include "glpanel/instrument.h"

// An instrument of the panel's own layout: its name in the settings and the centre its layers,
// its case and its flag are placed at (each from the identity).
struct InstrumentCentre {
  const char* name;
  Position at;
};

// Where the settings put an instrument, in the window's pixels.
struct InstrumentPlace {
  std::string name;
  int x = 0, y = 0, size = 0;
  bool operator==(const InstrumentPlace&) const = default;
};

// The view the panels draw in: 45 degrees high, as OGLUtils sets the projection.
inline constexpr double kPanelFieldOfViewDegrees = 45.0;

// Moves each instrument of `list` named in `places` to its square in a view of `width` x
// `height` pixels and leaves out the instruments of `centres` that are not named. An op group
// (from one LoadIdentity to the next) belongs to the instrument whose centre its first
// translation names; other groups stay as they are.
void PlaceInstruments(DrawList& list, std::span<const InstrumentCentre> centres,
                      std::span<const InstrumentPlace> places, int width, int height);
