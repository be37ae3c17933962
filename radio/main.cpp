// ZerafinRADIO: the radio frequencies of the simulated aircraft over a picture of a radio stack.
#include "common/program_name.h"
#include "forms/display_start.h"
#include "forms/forms_os.h"
#include "forms/message_box.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "radio/frm_main.h"
#include "settings/settings.h"

namespace {
const DisplayProgramInfo kInfo{
    "ZerafinRADIO", "The radio stack, a cockpit display of Zerafin.",
    "COM1, COM2, NAV1, NAV2, the transponder and the ADF of the simulator's aircraft, as text\n"
    "over a picture of the radio panel, read from the simulator's interface module every 50 ms.\n"
    "It reads GRUPORADIO.JPG from the folder it is started in. Without the simulator the boxes\n"
    "show no-data texts (\"---.--\") and the link is tried again about once a second; the close\n"
    "box ends it. The wheel over a readout's left half turns its outer knob (MHz), over its right\n"
    "half the inner one (kHz); a click or Tab selects a readout, Up and Down turn its inner knob,\n"
    "PageUp and PageDown its outer one."};
}  // namespace

int main(int argc, char** argv) {
  SettingsOs& settings_os = PlatformSettingsOs();
  if (const auto code = StartDisplayProgram(argc, argv, kInfo, settings_os.HasConsole())) {
    return *code;
  }
  SetApplicationTitle("ZerafinRADIO");
  LoadedSettings settings =
      LoadSettings(settings_os, Listed("ZerafinRADIO").section, SettingsKeys::Radio);
  LinkSession session(ProcessLink());
  frmMain frm(session);
  // The keys, buttons and hats bound in the settings, reported with the other settings.
  frm.Keys.Read(settings.contents, settings.section, settings.path, settings.problems);
  frm.Inputs.list_all = ListingInputs();
  ReportProblems(settings, settings_os, [](const std::string& text) {
    ShowMessageBox(text, ApplicationTitle(), MessageIcon::Exclamation, MessageButtons::Ok);
  });
  const std::string monitor_note =
      UsePrimaryForMissingMonitor(settings, PlatformFormsOs().MonitorCount());
  if (!monitor_note.empty()) ErrorLine(monitor_note);
  const bool opened = session.Start();

  PlaceFrmMain(frm, settings.window);
  // Naming a timer loads the form first, so the picture is in place before any tick.
  frm.form.Load();
  if (opened) {
    frm.LinkUp();
  } else {
    // No simulator yet: no-data texts, and the link is tried again about once a second.
    frm.LinkDown();
  }
  FormsOs& os = PlatformFormsOs();
  if (!ShowForm(frm.form, os)) {
    frm.form.Unload();
    ShowMessageBox("Cannot open the window of " + std::string(kRadioCaption), ApplicationTitle(),
                   MessageIcon::Critical, MessageButtons::Ok);
    return 1;
  }
  RunMessageLoop(frm.form, os);
  std::string error;
  if (frm.form.LastScreenRect) {
    const ScreenRect& r = *frm.form.LastScreenRect;
    if (!RememberPlacement(settings, {r.monitor, r.x, r.y, r.width, r.height}, error)) {
      LoadedSettings failed = settings;
      failed.problems = {"the window's place was not saved: " + error};
      ReportProblems(failed, settings_os, [](const std::string& text) {
        ShowMessageBox(text, ApplicationTitle(), MessageIcon::Exclamation, MessageButtons::Ok);
      });
    }
  }
  return 0;
}
