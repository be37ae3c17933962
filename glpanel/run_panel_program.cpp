// The panel program's entry: the framework over the platform's backend and the process's link.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/program_name.h"
#include "controls/bindings.h"
#include "controls/controls.h"
#include "forms/display_start.h"
#include "glpanel/gl_error_check.h"
#include "glpanel/panel.h"
#include "glpanel/panel_program.h"
#include "glpanel/textures.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "settings/settings.h"

OGLUtils& ProcessOGLUtils() {
  static OGLUtils ogl(PlatformGlPlatform(), CheckedGlRenderer(PlatformGlRenderer()));
  return ogl;
}

namespace {
// What the help of every panel says after the panel's own description.
constexpr const char* kPanelHelp =
    "At start it asks \"Pantalla Completa?\": Yes runs full screen (800 x 600), No in a window\n"
    "(a settings file may answer for it). F1 switches between a window and full screen, Escape or\n"
    "the close box ends it. Without the simulator it draws a red OFF flag over each instrument and\n"
    "tries the link again about once a second.";

// ZERAFIN_FULLSCREEN=yes|no answers the start question for tests and demos.
std::optional<bool> FullScreenFromEnvironment() {
  const char* answer = std::getenv("ZERAFIN_FULLSCREEN");
  if (answer == nullptr) return std::nullopt;
  if (std::strcmp(answer, "yes") == 0) return true;
  if (std::strcmp(answer, "no") == 0) return false;
  return std::nullopt;
}
}  // namespace

int RunPanelProgram(Panel& panel) {
  // The process's link, kept open across a simulator that starts late, goes or stalls.
  static LinkSession session(ProcessLink());
  PanelLinkCalls link;
  link.reset_and_open = [] { session.Start(); };
  link.begin_pass = [] { session.BeginPass(); };
  // ZERAFIN_PASS_RATE: a line "passes_per_s N longest_ms T" on standard error every second, T
  // the longest time from one pass to the next (benchmarks).
  if (std::getenv("ZERAFIN_PASS_RATE") != nullptr) {
    link.begin_pass = [] {
      using Clock = std::chrono::steady_clock;
      static Clock::time_point since = Clock::now(), last = since;
      static int passes = 0;
      static double longest_ms = 0;
      session.BeginPass();
      ++passes;
      const Clock::time_point now = Clock::now();
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      if (now - since >= std::chrono::seconds(1)) {
        std::fprintf(stderr, "passes_per_s %.1f longest_ms %.1f\n",
                     passes / std::chrono::duration<double>(now - since).count(), longest_ms);
        since = now;
        passes = 0;
        longest_ms = 0;
      }
    };
  }
  link.close = [] { session.End(); };
  link.write_controls = [](ControlSet& controls) {
    if (session.Up()) {
      controls.Flush(session.Link());
    } else {
      controls.Discard();  // turned while there was no simulator: nothing to turn
    }
  };
  panel.PassHasData = [] { return session.PassHasData(); };
  PanelProgram program(panel, PlatformGlPlatform(), CheckedGlRenderer(PlatformGlRenderer()),
                       ProcessOGLUtils(),
                       std::move(link));
  // The settings file's section named as the program, if there is one.
  SettingsOs& settings_os = PlatformSettingsOs();
  const std::string name = settings_os.ProgramName();
  if (ProgramName().empty()) SetProgramName(name);
  LoadedSettings settings = LoadSettings(settings_os, name, SettingsKeys::Panel);
  // The panel's bindings are reported with the other settings; a panel without controls
  // reports each binding as one it cannot take.
  ControlSet no_controls;
  Bindings no_bindings(no_controls, {});
  Bindings& bindings = panel.Keys() != nullptr ? *panel.Keys() : no_bindings;
  bindings.Read(settings.contents, settings.section, settings.path, settings.problems);
  if (panel.Inputs() != nullptr) panel.Inputs()->list_all = ListingInputs();
  ReportProblems(settings, settings_os, [&name](const std::string& text) {
    PlatformGlPlatform().ShowMessage(text, name, MessageIcon::Exclamation, MessageButtons::Ok);
  });
  const std::string monitor_note =
      UsePrimaryForMissingMonitor(settings, PlatformGlPlatform().MonitorCount());
  if (!monitor_note.empty()) ErrorLine(monitor_note);
  ApplyPanelSettings(settings.window, program, ProcessOGLUtils());
  // Instruments where the settings put them, in the view the frame is drawn in.
  for (const InstrumentSetting& i : settings.window.instruments) {
    panel.InstrumentPlaces.push_back({i.name, i.x, i.y, i.size});
  }
  panel.ViewSize = [] {
    return std::pair{ProcessOGLUtils().ViewWidth, ProcessOGLUtils().ViewHeight};
  };
  // ZERAFIN_FULLSCREEN answers the start question whatever the settings say.
  if (const auto answer = FullScreenFromEnvironment()) program.PresetFullScreen = answer;
  ProcessOGLUtils().SwapInterval = SwapIntervalFor(std::getenv("ZERAFIN_NO_VSYNC"));
  // ZERAFIN_NO_VSYNC: neither vsync nor a cap, for benchmarks that measure the loop flat out.
  program.Pacer.enabled = std::getenv("ZERAFIN_NO_VSYNC") == nullptr;
  // ZERAFIN_DRAW_ALL: every pass drawn in full and swapped, for comparisons and benchmarks.
  program.Changes.draw_everything = std::getenv("ZERAFIN_DRAW_ALL") != nullptr;
  if (settings.window.max_fps == 0) {
    // As fast as the machine allows: no vsync, no cap.
    ProcessOGLUtils().SwapInterval = 0;
    program.Pacer.enabled = false;
  }
  SetBitmapLoadHooks([&program] { program.PictureSource(); }, nullptr);
  const int exit_code = program.Run();
  SetBitmapLoadHooks(nullptr, nullptr);
  if (program.LastWindowPlace) {
    const FormPlace& p = *program.LastWindowPlace;
    std::string error;
    if (!RememberPlacement(settings, {p.monitor, p.x, p.y, p.width, p.height}, error)) {
      LoadedSettings failed = settings;
      failed.problems = {"the window's place was not saved: " + error};
      ReportProblems(failed, settings_os, [&name](const std::string& text) {
        PlatformGlPlatform().ShowMessage(text, name, MessageIcon::Exclamation, MessageButtons::Ok);
      });
    }
  }
  return exit_code;
}

int RunPanelProgram(Panel& panel, int argc, char** argv, const DisplayProgramInfo& info) {
  // Every panel's help goes on from its own description with what all of them share.
  const std::string details = std::string(info.details) + "\n\n" + kPanelHelp;
  DisplayProgramInfo panel_info = info;
  panel_info.details = details.c_str();
  if (const auto code =
          StartDisplayProgram(argc, argv, panel_info, PlatformSettingsOs().HasConsole())) {
    return *code;
  }
  return RunPanelProgram(panel);
}
