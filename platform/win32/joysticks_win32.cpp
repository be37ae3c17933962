/*
 * A detached thread samples the joysticks, turns differences from the previous sample into inputs
 * and appends them to a queue, from which the window's thread takes them. The mutex guards the
 * queue alone; the per-joystick state is local to the polling thread and needs no lock.
 */
#include "platform/win32/joysticks_win32.h"

// After windows.h, which it needs.
#include <mmsystem.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "forms/joystick_edges.h"

namespace {

std::mutex queue_mutex;
std::vector<InputEvent> queue;
std::atomic<HWND> wake_window{nullptr};

struct Seen {
  bool attached = false;
  JoystickSample last;
};

bool Sample(UINT id, JoystickSample& sample) {
  JOYINFOEX info{};
  info.dwSize = sizeof info;
  info.dwFlags = JOY_RETURNBUTTONS | JOY_RETURNPOV;
  if (joyGetPosEx(id, &info) != JOYERR_NOERROR) return false;
  sample.buttons = info.dwButtons;
  sample.hat = HatOfPov(info.dwPOV);
  return true;
}

void Poll() {
  std::array<Seen, 16> seen{};
  const UINT devices = std::min<UINT>(joyGetNumDevs(), 16);
  DWORD last_scan = 0;
  for (;;) {
    std::vector<InputEvent> found;
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps; the zero test makes the first
    // pass a scan.
    const bool scan = now - last_scan >= 1000 || last_scan == 0;
    if (scan) last_scan = now;
    bool any = false;
    for (UINT id = 0; id < devices; ++id) {
      Seen& s = seen[id];
      if (!s.attached && !scan) continue;
      JoystickSample sample;
      if (!Sample(id, sample)) {
        // The next sample that succeeds then counts as a new arrival, with a fresh baseline.
        s.attached = false;
        continue;
      }
      any = true;
      if (!s.attached) {
        s.attached = true;
        s.last = sample;  // what is held as it arrives is not a press
        JOYCAPSA caps{};
        joyGetDevCapsA(id, &caps, sizeof caps);
        InputEvent e;
        e.kind = InputKind::JoystickAttached;
        e.device = static_cast<int>(id);
        const int hats = (caps.wCaps & JOYCAPS_HASPOV) != 0 ? 1 : 0;
        e.text = std::string(caps.szPname[0] != 0 ? caps.szPname : "a joystick") + " (" +
                 std::to_string(caps.wNumButtons) + " buttons, " + std::to_string(hats) +
                 (hats == 1 ? " hat)" : " hats)");
        found.push_back(e);
        continue;
      }
      if (!(sample == s.last)) {
        JoystickEdges(static_cast<int>(id), s.last, sample, found);
        s.last = sample;
      }
    }
    if (!found.empty()) {
      {
        std::lock_guard<std::mutex> lock(queue_mutex);
        queue.insert(queue.end(), found.begin(), found.end());
      }
      // Posted after the lock is released; WM_NULL does nothing itself but ends a message loop's
      // wait.
      if (HWND w = wake_window.load()) PostMessageA(w, WM_NULL, 0, 0);
    }
    Sleep(any ? 2 : 200);
  }
}

}  // namespace

void StartJoysticksWin32(HWND wake) {
  // A null leaves the earlier window in place; a later call can still change it, although the
  // thread starts once.
  if (wake != nullptr) wake_window.store(wake);
  static std::once_flag started;
  std::call_once(started, [] {
    if (joyGetNumDevs() == 0) return;
    // Without the 1 ms tick, Sleep(2) could last a default tick of about 15.6 ms and short presses
    // would fall between samples.
    timeBeginPeriod(1);
    std::thread(Poll).detach();
  });
}

std::vector<InputEvent> TakeJoystickInputsWin32() {
  std::lock_guard<std::mutex> lock(queue_mutex);
  std::vector<InputEvent> taken;
  taken.swap(queue);
  return taken;
}
