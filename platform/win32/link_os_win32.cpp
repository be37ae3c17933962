// The link's services on Windows: each member is the one Win32 call it is named after. The
// thread's last error is captured right after every call, so that nothing the link does in
// between (allocation, string building) can overwrite the value it later examines.
//
// Implements: link/link_os.h with Win32: FindWindowExA, RegisterWindowMessageA, global atoms,
//   named file mappings and their views, SendMessageTimeoutA (SMTO_BLOCK | SMTO_ABORTIFHUNG),
//   IsWindow, the process id, Sleep and GetTickCount64.
// Emulates: nothing.
// Leaves out: nothing the link asks for.

#include <windows.h>

#include "link/link_os.h"

namespace {

class LinkOsWin32 final : public LinkOs {
 public:
  OsHandle FindPeerWindow(const char* window_class) override {
    HWND window = FindWindowExA(nullptr, nullptr, window_class, nullptr);
    Capture();
    return reinterpret_cast<OsHandle>(window);
  }

  std::uint32_t RegisterMessage(const char* name) override {
    const UINT message = RegisterWindowMessageA(name);
    Capture();
    return message;
  }

  std::uint16_t AddAtom(const char* name) override {
    const ATOM atom = GlobalAddAtomA(name);
    Capture();
    return atom;
  }

  void DeleteAtom(std::uint16_t atom) override {
    GlobalDeleteAtom(atom);
    Capture();
  }

  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override {
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name);
    // ERROR_ALREADY_EXISTS comes with a valid handle; the caller must still see it.
    Capture();
    return reinterpret_cast<OsHandle>(mapping);
  }

  std::uint8_t* MapView(OsHandle mapping) override {
    void* view = MapViewOfFile(reinterpret_cast<HANDLE>(mapping), FILE_MAP_WRITE, 0, 0, 0);
    Capture();
    return static_cast<std::uint8_t*>(view);
  }

  void UnmapView(std::uint8_t* view) override {
    UnmapViewOfFile(view);
    Capture();
  }

  void CloseMapping(OsHandle mapping) override {
    CloseHandle(reinterpret_cast<HANDLE>(mapping));
    Capture();
  }

  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam,
                 std::uint32_t timeout_ms, std::uintptr_t* reply) override {
    DWORD_PTR answer = 0;
    // Clear first: a send that times out may leave the previous value in place on some systems.
    SetLastError(0);
    // A peer whose window has stopped answering for good is given up at once rather than after
    // the whole time-out; a healthy peer sees the same send either way.
    const LRESULT sent = SendMessageTimeoutA(
        reinterpret_cast<HWND>(window), message, static_cast<WPARAM>(wparam),
        static_cast<LPARAM>(lparam), SMTO_BLOCK | SMTO_ABORTIFHUNG, timeout_ms, &answer);
    Capture();
    if (reply != nullptr) *reply = answer;
    return sent != 0;
  }

  bool PeerWindowExists(OsHandle window) override {
    return IsWindow(reinterpret_cast<HWND>(window)) != FALSE;
  }

  std::uint32_t LastError() override { return last_error_; }

  std::uint32_t ProcessId() override { return GetCurrentProcessId(); }

  void Pause(std::uint32_t ms) override { Sleep(ms); }

  std::uint64_t TickCount() override { return GetTickCount64(); }

 private:
  void Capture() { last_error_ = GetLastError(); }

  std::uint32_t last_error_ = 0;
};

}  // namespace

LinkOs& PlatformLinkOs() {
  static LinkOsWin32 os;
  return os;
}
