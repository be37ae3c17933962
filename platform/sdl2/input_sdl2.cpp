/*
 * Turns SDL key, joystick and pointer events into what the form backend passes to its event sink.
 * Joysticks start once video is up; from then on each pump first feeds the virtual joystick from
 * its fifo, then offers each SDL event to the joystick translation and, if that declines, to the
 * pointer window lookup. The table of opened joysticks, filled and emptied by attach and remove
 * events, ties SDL's instance ids to the numbers reported as the input's device.
 */
#include "platform/sdl2/input_sdl2.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Opened {
  int number = 0;
  SDL_Joystick* joystick = nullptr;
  // A hat not seen before starts at 0, which is centred, so its first push counts as new.
  std::map<int, Uint8> hats;  // the last value of each hat
};
std::map<SDL_JoystickID, Opened> opened;
// Only goes up, so a number is not given out again after its joystick is removed.
int next_number = 0;

int virtual_fd = -1;
SDL_Joystick* virtual_joystick = nullptr;
// Bytes read from the fifo whose line end has not come yet; they wait here for the next poll.
std::string virtual_pending;

}  // namespace

// Windows virtual-key codes for the keys the programs may see.
int VirtualKeyOfSdl2(SDL_Keycode key) {
  // Letters and digits run in the same order in both sets, so an offset is enough: SDLK_c gives
  // 'A' + 2 = 67.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  // SDL puts keypad 0 after keypad 9, so the range starts at 1 and 0 has its own case below.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_ESCAPE:
      return 27;
    case SDLK_RETURN:
      return 13;
    case SDLK_SPACE:
      return 32;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_PAGEUP:
      return 33;
    case SDLK_PAGEDOWN:
      return 34;
    case SDLK_END:
      return 35;
    case SDLK_HOME:
      return 36;
    case SDLK_LEFT:
      return 37;
    case SDLK_UP:
      return 38;
    case SDLK_RIGHT:
      return 39;
    case SDLK_DOWN:
      return 40;
    case SDLK_INSERT:
      return 45;
    case SDLK_DELETE:
      return 46;
    case SDLK_KP_0:
      return 96;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 17;
    case SDLK_LALT:
    case SDLK_RALT:
      return 18;
  }
  // A negative code tells the caller to drop the key.
  return -1;
}

// Does its work once; later calls return at the first test. A virtual joystick that cannot be set
// up is reported on stderr but still leaves the result true.
bool StartJoysticksSdl2() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) return true;
  // Buttons count whichever window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "SDL_InitSubSystem(SDL_INIT_JOYSTICK) failed: %s\n", SDL_GetError());
    return false;
  }
  if (const char* fifo = std::getenv("ZERAFIN_VIRTUAL_JOYSTICK"); fifo != nullptr && *fifo) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, 16, 1);
    virtual_joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    // Without O_NONBLOCK the open would wait for a writer, and later reads would stall the event
    // pump.
    virtual_fd = open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (virtual_joystick == nullptr || virtual_fd < 0) {
      std::fprintf(stderr, "the virtual joystick of ZERAFIN_VIRTUAL_JOYSTICK=%s is not there\n", fifo);
    }
  }
  return true;
}

void PollVirtualJoystickSdl2() {
  if (virtual_fd < 0 || virtual_joystick == nullptr) return;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(virtual_fd, buffer, sizeof buffer);
    // 0 means no writer has the fifo open, negative usually that it is empty for now; either way
    // the lines gathered so far are handled.
    if (n <= 0) break;
    virtual_pending.append(buffer, static_cast<std::size_t>(n));
  }
  for (std::size_t eol; (eol = virtual_pending.find('\n')) != std::string::npos;) {
    const std::string line = virtual_pending.substr(0, eol);
    virtual_pending.erase(0, eol + 1);
    int number = 0;
    char what[16] = {0};
    // The width 15 leaves room for the terminating null in what[16]. "button 3 down" presses
    // button 3; any word other than "down" releases it.
    if (std::sscanf(line.c_str(), "button %d %15s", &number, what) == 2) {
      SDL_JoystickSetVirtualButton(virtual_joystick, number, std::strcmp(what, "down") == 0);
    } else if (std::sscanf(line.c_str(), "hat %d %15s", &number, what) == 2) {
      const std::map<std::string, Uint8> hats = {{"up", SDL_HAT_UP},
                                                 {"right", SDL_HAT_RIGHT},
                                                 {"down", SDL_HAT_DOWN},
                                                 {"left", SDL_HAT_LEFT},
                                                 {"centre", SDL_HAT_CENTERED}};
      const auto it = hats.find(what);
      if (it != hats.end()) SDL_JoystickSetVirtualHat(virtual_joystick, number, it->second);
    }
  }
}

// True means input was filled for the sink. False covers other events as well as joystick events
// with nothing to report, such as a removal.
bool JoystickInputSdl2(const SDL_Event& e, InputEvent& input) {
  switch (e.type) {
    case SDL_JOYDEVICEADDED: {
      // Here `which` is a device index; in the other joystick events it is the instance id, hence
      // the lookup by id.
      SDL_Joystick* j = SDL_JoystickOpen(e.jdevice.which);
      if (j == nullptr) return false;
      const SDL_JoystickID id = SDL_JoystickInstanceID(j);
      if (opened.contains(id)) return false;
      Opened& o = opened[id];
      o.number = next_number++;
      o.joystick = j;
      const char* name = SDL_JoystickName(j);
      const int buttons = SDL_JoystickNumButtons(j), hats = SDL_JoystickNumHats(j);
      input = {};
      input.kind = InputKind::JoystickAttached;
      input.device = o.number;
      input.text = std::string(name != nullptr ? name : "a joystick") + " (" +
                   std::to_string(buttons) + (buttons == 1 ? " button, " : " buttons, ") +
                   std::to_string(hats) + (hats == 1 ? " hat)" : " hats)");
      return true;
    }
    case SDL_JOYDEVICEREMOVED: {
      const auto it = opened.find(e.jdevice.which);
      if (it != opened.end()) {
        // The virtual joystick stays open because the fifo poll goes on using its pointer.
        if (it->second.joystick != virtual_joystick) SDL_JoystickClose(it->second.joystick);
        opened.erase(it);
      }
      return false;
    }
    case SDL_JOYBUTTONDOWN: {
      const auto it = opened.find(e.jbutton.which);
      if (it == opened.end()) return false;
      input = {};
      input.kind = InputKind::JoystickButton;
      input.device = it->second.number;
      input.code = e.jbutton.button;
      return true;
    }
    case SDL_JOYHATMOTION: {
      const auto it = opened.find(e.jhat.which);
      if (it == opened.end()) return false;
      Uint8& last = it->second.hats[e.jhat.hat];
      // Keeps only directions that were not held before: from up (1) to up and right (3) leaves 2,
      // so right is reported; back to centre leaves 0 and reports nothing.
      const Uint8 pushed = static_cast<Uint8>(e.jhat.value & ~last);
      last = e.jhat.value;
      // One direction an event; a diagonal gives its first.
      const struct {
        Uint8 bit;
        HatDirection direction;
      } bits[] = {{SDL_HAT_UP, HatDirection::Up},
                  {SDL_HAT_RIGHT, HatDirection::Right},
                  {SDL_HAT_DOWN, HatDirection::Down},
                  {SDL_HAT_LEFT, HatDirection::Left}};
      for (const auto& b : bits) {
        if ((pushed & b.bit) == 0) continue;
        input = {};
        input.kind = InputKind::JoystickHat;
        input.device = it->second.number;
        input.code = e.jhat.hat;
        input.hat = b.direction;
        return true;
      }
      return false;
    }
  }
  return false;
}

// True claims the event for the pointer path, even if the window id then matches no form.
bool PointerWindowSdl2(const SDL_Event& e, Uint32& window) {
  switch (e.type) {
    case SDL_MOUSEWHEEL:
      window = e.wheel.windowID;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      window = e.button.windowID;
      return true;
    case SDL_MOUSEMOTION:
      window = e.motion.windowID;
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      window = e.tfinger.windowID;
      return true;
    default:
      return false;
  }
}
