#include <algorithm>
#include <cstdint>

#include "forms/forms_os.h"

bool ShowForm(Form& form, FormsOs& os) {
  form.Load();
  if (form.Unloaded()) return false;
  if (!os.CreateFormWindow(form)) return false;
  form.ClearCaptionChanged();
  form.InvalidateAll();
  PaintChanges(form, os);
  os.ShowFormWindow();
  return true;
}

void PaintChanges(Form& form, FormsOs& os) {
  if (form.CaptionChanged()) {
    os.SetWindowCaption(form.Caption());
    form.ClearCaptionChanged();
  }
  const std::vector<PixelRect> dirty = form.TakeDirty();
  if (dirty.empty()) return;
  if (form.Zoom() == 1.0) {
    for (const PixelRect& r : dirty) form.Paint(os.BackBuffer(), r);
    os.Present(dirty);
    return;
  }
  // What the scaled form leaves uncovered at the right and bottom edges is the form's too.
  const PixelRect whole{0, 0, form.ClientPixelWidth(), form.ClientPixelHeight()};
  if (std::find(dirty.begin(), dirty.end(), whole) != dirty.end()) {
    os.BackBuffer().FillRect({0, 0, form.DevicePixelWidth(), form.DevicePixelHeight()},
                             form.BackColor());
  }
  ZoomPainter zoomed(os.BackBuffer(), form.Zoom());
  std::vector<PixelRect> device;
  device.reserve(dirty.size());
  for (const PixelRect& r : dirty) {
    form.Paint(zoomed, r);
    device.push_back(form.ToDevice(r));
  }
  os.Present(device);
}

namespace {

// How long the loop may wait for an event before the next timer is due (-1: no timer runs).
int WaitBudgetMs(const Form& form, std::int64_t now_ms) {
  std::int64_t due = -1;
  for (const Timer* t : form.Timers()) {
    if (t->NextDueMs() >= 0 && (due < 0 || t->NextDueMs() < due)) due = t->NextDueMs();
  }
  if (due < 0) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(due - now_ms, 0, 60000));
}

}  // namespace

void RunMessageLoop(Form& form, FormsOs& os) {
  const auto clock = [&os] { return os.NowMs(); };
  while (!form.Unloaded()) {
    std::int64_t now = os.NowMs();
    for (Timer* t : form.Timers()) t->Arm(now);
    const WindowEventInfo event = os.WaitEvent(WaitBudgetMs(form, now));
    switch (event.kind) {
      case WindowEvent::Close:
        form.Unload();
        break;
      case WindowEvent::Expose:
        // The back buffer holds the whole drawing: put it back on the screen as it is.
        os.Present({{0, 0, form.DevicePixelWidth(), form.DevicePixelHeight()}});
        break;
      case WindowEvent::Resized:
        form.ResizedByUser(event.width_px, event.height_px);
        break;
      case WindowEvent::Input:
        if (form.OnInput) {
          // The form's own pixels, whatever size the window is drawn at.
          InputEvent input = event.input;
          input.x /= form.Zoom();
          input.y /= form.Zoom();
          form.OnInput(input);
        }
        break;
      case WindowEvent::None:
        break;
    }
    if (form.Unloaded()) break;
    now = os.NowMs();
    for (Timer* t : form.Timers()) {
      t->Arm(now);
      // One tick per timer per turn; events are looked at again before the next one.
      if (t->RunIfDue(now, clock)) now = os.NowMs();
      if (form.Unloaded()) break;
    }
    if (!form.Unloaded()) PaintChanges(form, os);
  }
  ScreenRect where;
  if (os.WindowScreenRect(where)) form.LastScreenRect = where;
  os.DestroyFormWindow();
}
