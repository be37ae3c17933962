#pragma once
// The operating-system services the simulator link needs, one call each. The Windows backend
// maps them to the Win32 calls of the same name; the Linux backend stands in for them with Unix
// sockets and POSIX shared memory. Tests supply a small working fake.

#include <cstdint>
#include <string>

// Opaque OS handles, wide enough for a pointer on every platform.
using OsHandle = std::uintptr_t;

// Last-error values the link and its callers may see, as Windows numbers them.
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorTimeout = 1460;

class LinkOs {
 public:
  virtual ~LinkOs() = default;

  // FindWindowExA(0, 0, window_class, 0): the peer's top-level window, 0 when there is none.
  virtual OsHandle FindPeerWindow(const char* window_class) = 0;
  // RegisterWindowMessageA: the message number for the name, 0 on failure.
  virtual std::uint32_t RegisterMessage(const char* name) = 0;
  // GlobalAddAtomA / GlobalDeleteAtom.
  virtual std::uint16_t AddAtom(const char* name) = 0;
  virtual void DeleteAtom(std::uint16_t atom) = 0;
  // CreateFileMappingA(INVALID_HANDLE_VALUE, 0, PAGE_READWRITE, 0, bytes, name): 0 on failure.
  // When a mapping of that name exists already, LastError() reports kErrorAlreadyExists.
  virtual OsHandle CreateMapping(const char* name, std::uint32_t bytes) = 0;
  // MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0): nullptr on failure.
  virtual std::uint8_t* MapView(OsHandle mapping) = 0;
  // UnmapViewOfFile / CloseHandle.
  virtual void UnmapView(std::uint8_t* view) = 0;
  virtual void CloseMapping(OsHandle mapping) = 0;
  // SendMessageTimeoutA(window, message, wparam, lparam, SMTO_BLOCK, timeout_ms, &reply):
  // false when the send failed or timed out (LastError() tells which).
  virtual bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam,
                         std::intptr_t lparam, std::uint32_t timeout_ms, std::uintptr_t* reply) = 0;
  // IsWindow: whether the window still exists. A backend that cannot tell says it does, and
  // its failed sends speak for themselves.
  virtual bool PeerWindowExists(OsHandle window) { return window != 0; }
  // Why the last FindPeerWindow found no peer, in a few words for the user ("no peer serves
  // the link in /run/user/1000/zerafin"); empty when the backend cannot say more than that.
  virtual std::string PeerFailureReason() { return {}; }
  // GetLastError of the calling thread.
  virtual std::uint32_t LastError() = 0;
  // GetCurrentProcessId.
  virtual std::uint32_t ProcessId() = 0;
  // Sleep.
  virtual void Pause(std::uint32_t ms) = 0;
  // GetTickCount64: milliseconds of a clock that only moves forward, from an arbitrary start.
  // Everything the link and its callers time (retries, reconnect cadence) reads this clock, so
  // a fake can run a time-out of seconds in no time.
  virtual std::uint64_t TickCount() = 0;
};

// The backend of this platform (platform/win32 or platform/posix).
LinkOs& PlatformLinkOs();
