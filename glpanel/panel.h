#pragma once
// What a panel program supplies to the framework.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "glpanel/placement.h"

class Bindings;
class ControlSet;
class InputRouter;

struct Form1 {
  std::string caption;        // Form1's caption
  int client_width_px = 320;  // Form1's client size
  int client_height_px = 213;
  int timer_interval_ms = 0;  // Timer1's interval
  // InitGlState sets the depth function to less-or-equal; false leaves OpenGL's default (less).
  bool sets_depth_function = true;
  // Where the window opens: the monitor (0 is the primary) and, when given, the client area's
  // corner from the monitor's corner. Without x and y the system places it.
  int monitor = 0;
  std::optional<int> x{}, y{};
};

class Panel {
 public:
  virtual ~Panel() = default;
  virtual Form1 Form() const = 0;
  // Called from InitGlState with the new window's context current: fill TextureNames().
  virtual bool LoadPanelTextures() = 0;
  // One frame into the back buffer; false ends the program.
  virtual bool DrawPanel() = 0;
  // Timer1's tick on an instance of Form1 (the GL window, or the picture source).
  virtual void Timer1Tick() {}

  // Where the settings put the panel's instruments (none: the panel's own layout), and the
  // size of the view the frame is drawn in (the program sets both).
  std::vector<InstrumentPlace> InstrumentPlaces;
  std::function<std::pair<int, int>()> ViewSize;
  // The frame with its instruments where the settings put them.
  void PlaceFrame(DrawList& list, std::span<const InstrumentCentre> centres) const {
    if (InstrumentPlaces.empty() || !ViewSize) return;
    const auto [width, height] = ViewSize();
    PlaceInstruments(list, centres, InstrumentPlaces, width, height);
  }

  // The panel's knobs (controls/controls.h), with their places in view units: x and y from -1
  // at the window's left and top edges to 1 at the bottom, x in the same units (so beyond 1 on
  // a wide window), and what routes keys, pointer and joystick to them. None: no controls.
  virtual ControlSet* Controls() { return nullptr; }
  virtual Bindings* Keys() { return nullptr; }
  virtual InputRouter* Inputs() { return nullptr; }

  // Set by the framework: true while the link is open and no read of this pass has failed.
  // A panel without it (tests) always has data.
  std::function<bool()> PassHasData;
  bool NoData() const { return PassHasData && !PassHasData(); }
};

// The panel program's startup procedure and main loop; returns the process's exit code.
int RunPanelProgram(Panel& panel);
// The same for one of the panel programs users start: first its command line and the display
// (forms/display_start.h), which may end it before anything opens. The help follows
// `info.details` with what every panel shares: the start question, F1, Escape and the OFF flags.
struct DisplayProgramInfo;
int RunPanelProgram(Panel& panel, int argc, char** argv, const DisplayProgramInfo& info);
