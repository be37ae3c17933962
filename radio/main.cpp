// ZerafinRADIO: the radio frequencies of the simulated aircraft over a picture of a radio stack.
#include "forms/forms_os.h"
#include "forms/message_box.h"
#include "link/sim_link.h"
#include "radio/frm_main.h"

int main() {
  SetApplicationTitle("ZerafinRADIO");
  SimLink& link = ProcessLink();
  link.LinkReset();
  LinkResult result = 0;
  const bool opened = link.LinkOpen(0, result);

  frmMain frm(link);
  if (opened) {
    // Naming the timer loads the form first, so the picture is in place before any tick.
    frm.form.Load();
    frm.Timer1.SetEnabled(true);
  }
  FormsOs& os = PlatformFormsOs();
  if (!ShowForm(frm.form, os)) {
    frm.form.Unload();
    ShowMessageBox("Cannot open the window of " + std::string(kRadioCaption), ApplicationTitle(),
                   MessageIcon::Critical, MessageButtons::Ok);
    return 1;
  }
  RunMessageLoop(frm.form, os);
  return 0;
}
