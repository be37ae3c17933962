// The peer's transport on Windows (peer/peer_server.h): a hidden top-level window of the requested
// class that handles the registered link message. wParam names the client's file mapping through
// a global atom.
//
// Implements: listening as a window of a class (refused when one exists), the window on a thread
//   of its own whose window procedure maps the client's block and runs the handler of the latest
//   ServeFor itself, so the reply goes back with no hand-over between threads; ServeFor, which
//   keeps the owner's own window messages flowing while it waits; a closed window or WM_QUIT as
//   errors. The views of recent clients' blocks are mapped and unmapped here (OpenFileMappingA,
//   MapViewOfFile, VirtualQuery); which view answers, and when they are all forgotten, is
//   decided in link/stand_in/recent_views.h.
// Emulates: a peer that leaves a request unanswered: the reply is held on the window's thread
//   past the client's send time-out, so its send fails as a real one would, and the ServeFor in
//   progress returns, so the owner carries on (or ends the process, and with it the exchange, as
//   a dying peer would).
// Leaves out: handles of the clients' mappings (a handle would keep a mapping's name alive after
//   its client closes the block, and the client's next open of the name would fail).

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/request_block.h"
#include "link/sim_link.h"
#include "link/stand_in/recent_views.h"
#include "peer/peer_server.h"

namespace {

// Longer than the client's 2000 ms send time-out, so a request left unanswered really fails, and
// the longest a request waits for the owner to take it.
constexpr DWORD kUnansweredHoldMs = 2500;

// The window's timer: it ticks only while the thread takes its messages (RecentViews::Tick).
constexpr UINT_PTR kTickTimer = 1;

std::string CallFailed(const char* call, DWORD code) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string message = std::string(call) + " failed (error " + std::to_string(code) + ")";
  std::string detail = text;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' ||
                             detail.back() == ' ' || detail.back() == '.')) {
    detail.pop_back();
  }
  if (!detail.empty()) message += ": " + detail;
  return message;
}

// What the window's thread and the owner share. The window's thread keeps it alive, so that a
// server that goes while a request is being held need not wait for the hold to end.
struct Channel {
  Channel() {
    request_ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    serving = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    unanswered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
  ~Channel() {
    for (HANDLE h : {request_ready, stop, serving, unanswered}) {
      if (h != nullptr) CloseHandle(h);
    }
  }
  // A flag beside the event: under Wine every look at an event is a call to its server.
  bool Stopping() const { return stopping.load(std::memory_order_acquire); }
  void Stop() {
    stopping.store(true, std::memory_order_release);
    SetEvent(stop);
  }

  HANDLE request_ready = nullptr;  // auto-reset: wakes a ServeFor (the window has gone)
  HANDLE stop = nullptr;           // manual-reset: the server is going
  HANDLE serving = nullptr;        // manual-reset: a handler has been given
  HANDLE unanswered = nullptr;     // auto-reset: a request was left unanswered
  std::atomic<const RequestHandler*> handler{nullptr};  // the latest ServeFor's
  std::string class_name;
  UINT message = 0;
  bool registered_class = false;  // window's thread only
  RecentViews* views = nullptr;   // window's thread only, while it handles messages
  std::atomic<bool> stopping{false};
  std::atomic<bool> window_gone{false};
  std::atomic<bool> holding{false};  // a request is being held unanswered
};

// --- the window's thread ------------------------------------------------------------------

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The class (once per process) and the hidden window.
HWND MakeWindow(Channel& channel, std::string& error) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = channel.class_name.c_str();
  if (RegisterClassA(&wc) != 0) {
    channel.registered_class = true;
  } else {
    const DWORD code = GetLastError();
    if (code != ERROR_CLASS_ALREADY_EXISTS) {
      error = CallFailed("RegisterClassA", code);
      return nullptr;
    }
    // Another server of this process made the class; a class made by other code would send
    // the requests elsewhere.
    WNDCLASSA existing{};
    if (!GetClassInfoA(instance, channel.class_name.c_str(), &existing) ||
        existing.lpfnWndProc != &WindowProc) {
      error = "the window class " + channel.class_name + " belongs to other code in this process";
      return nullptr;
    }
  }
  // Top-level (not message-only), so that FindWindowExA with no parent finds it; never shown.
  HWND window = CreateWindowExA(0, channel.class_name.c_str(), channel.class_name.c_str(), WS_POPUP,
                                0, 0, 0, 0, nullptr, nullptr, instance, &channel);
  if (window == nullptr) {
    error = CallFailed("CreateWindowExA", GetLastError());
    if (channel.registered_class) UnregisterClassA(channel.class_name.c_str(), instance);
    channel.registered_class = false;
  }
  return window;
}

// Handles the window's messages until the server goes (it posts WM_QUIT) or the window is closed.
// GetMessageA waits as a bare message loop does, with no other call around each message.
void RunWindow(Channel& channel, HWND window) {
  SetTimer(window, kTickTimer, RecentViews::kTickMs, nullptr);
  MSG msg;
  while (!channel.Stopping() && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (IsWindow(window)) DestroyWindow(window);
  if (channel.registered_class) {
    UnregisterClassA(channel.class_name.c_str(), GetModuleHandleA(nullptr));
  }
  channel.window_gone = true;
  SetEvent(channel.request_ready);  // wakes a ServeFor in progress
}

// Runs the latest handler on the block, here on the window's thread. A request that comes
// before any ServeFor waits for one at most the hold; one that comes while the server is going,
// or that the handler leaves unanswered, stays unanswered.
std::optional<std::uintptr_t> Handle(Channel& channel, std::uint8_t* block, std::size_t bytes) {
  if (channel.Stopping()) return std::nullopt;
  const RequestHandler* handler = channel.handler.load(std::memory_order_acquire);
  if (handler == nullptr) {
    HANDLE waits[] = {channel.serving, channel.stop};
    if (WaitForMultipleObjects(2, waits, FALSE, kUnansweredHoldMs) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    handler = channel.handler.load(std::memory_order_acquire);
  }
  std::optional<std::uintptr_t> answer;
  try {
    answer = (*handler)(block, bytes);
  } catch (...) {
    answer = std::uintptr_t{0};
  }
  if (!answer.has_value()) {
    // Set before the owner can go: a server destroyed right now must not wait for the hold.
    channel.holding = true;
    SetEvent(channel.unanswered);
  }
  return answer;
}

// --- the views of recent clients' blocks ----------------------------------------------------

// The OS side of the views (link/stand_in/recent_views.h decides which view answers).
class Win32BlockMapper final : public BlockMapper {
 public:
  View Open(const std::string& name) override {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    if (mapping == nullptr) return {};
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    // The view keeps the block; the handle would keep its name from the client's next open.
    CloseHandle(mapping);
    if (view == nullptr) return {};
    View mapped{static_cast<std::uint8_t*>(view), 0};
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(view, &info, sizeof info) == sizeof info && info.BaseAddress == view) {
      mapped.region = info.RegionSize;
    }
    return mapped;
  }
  void Close(std::uint8_t* view) override { UnmapViewOfFile(view); }
};

// One request: find the client's block by the atom's name and have the owner process it.
LRESULT OnRequest(Channel& channel, RecentViews& views, WPARAM wparam) {
  const ULONGLONG arrived = GetTickCount64();
  char name[256] = {};
  // The client widens the atom with its sign; the atom is the low 16 bits.
  const ATOM atom = static_cast<ATOM>(wparam & 0xFFFF);
  const bool named = GlobalGetAtomNameA(atom, name, sizeof name) != 0;
  ViewCache::Entry* block = views.Arrived(atom, named ? name : nullptr, arrived);
  if (block == nullptr) return 0;
  const std::optional<std::uintptr_t> answer = Handle(channel, block->view, block->bytes);
  views.Answered(*block);
  if (!answer.has_value()) {
    // Hold the reply past the client's time-out; its send then fails as a real one would. The
    // process may end meanwhile: then the send fails at once.
    channel.holding = true;
    const ULONGLONG held = GetTickCount64() - arrived;
    if (held < kUnansweredHoldMs) Sleep(static_cast<DWORD>(kUnansweredHoldMs - held));
    channel.holding = false;
  }
  views.Finished(arrived, GetTickCount64());
  return answer.has_value() ? static_cast<LRESULT>(*answer) : 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* channel = reinterpret_cast<Channel*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (channel != nullptr) {
    if (message == channel->message) {
      if (channel->views == nullptr) return 0;
      return OnRequest(*channel, *channel->views, wparam);
    }
    if (message == WM_TIMER && wparam == kTickTimer) {
      if (channel->views != nullptr) channel->views->Tick(GetTickCount64());
      return 0;
    }
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// --- the owner's side ---------------------------------------------------------------------

class PeerServerWin32 final : public PeerServer {
 public:
  PeerServerWin32() : channel_(std::make_shared<Channel>()) {}

  ~PeerServerWin32() override {
    if (!window_thread_.joinable()) return;
    channel_->Stop();
    // The window's thread has its queue: it made the window before Listen returned.
    PostThreadMessageA(window_thread_id_, WM_QUIT, 0, 0);
    // A held request keeps the window's thread busy for up to the hold; it finishes on its own.
    if (channel_->holding) {
      window_thread_.detach();
    } else {
      window_thread_.join();
    }
  }

  bool Listen(const std::string& window_class, std::string& error) override {
    Channel& channel = *channel_;
    if (window_thread_.joinable()) {
      error = "the server already listens as " + channel.class_name;
      return false;
    }
    if (channel.request_ready == nullptr ||
        channel.stop == nullptr || channel.serving == nullptr || channel.unanswered == nullptr) {
      error = CallFailed("CreateEventA", GetLastError());
      return false;
    }
    if (FindWindowExA(nullptr, nullptr, window_class.c_str(), nullptr) != nullptr) {
      error = "a window of class " + window_class + " exists already: another peer is running";
      return false;
    }
    channel.message = RegisterWindowMessageA(kLinkMessageName);
    if (channel.message == 0) {
      error = CallFailed("RegisterWindowMessageA", GetLastError());
      return false;
    }
    channel.class_name = window_class;
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (started == nullptr) {
      error = CallFailed("CreateEventA", GetLastError());
      return false;
    }
    bool listening = false;
    std::string thread_error;
    window_thread_ = std::thread([channel = channel_, this, started, &listening, &thread_error] {
      HWND window = MakeWindow(*channel, thread_error);
      listening = window != nullptr;
      window_thread_id_ = GetCurrentThreadId();
      SetEvent(started);  // from here on only the channel is touched
      if (window != nullptr) {
        Win32BlockMapper mapper;
        RecentViews views(mapper, GetTickCount64());
        channel->views = &views;
        RunWindow(*channel, window);
        channel->views = nullptr;
      }
    });
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    if (!listening) {
      window_thread_.join();
      error = thread_error;
      return false;
    }
    return true;
  }

  bool ServeFor(int timeout_ms, const RequestHandler& handler, std::string& error) override {
    Channel& channel = *channel_;
    if (!window_thread_.joinable() || channel.window_gone) {
      error = channel.window_gone ? "the peer window was closed" : "the server is not listening";
      return false;
    }
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
    if (channel.handler.load(std::memory_order_acquire) != &handler) {
      channel.handler.store(&handler, std::memory_order_release);
      SetEvent(channel.serving);
    }
    for (;;) {
      // Messages of the owner's own windows keep flowing while it serves.
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          error = "the server was asked to quit";
          return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // Left unanswered: the owner decides what next.
      if (WaitForSingleObject(channel.unanswered, 0) == WAIT_OBJECT_0) return true;
      if (channel.window_gone) {
        error = "the peer window was closed";
        return false;
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return true;
      HANDLE wakes[] = {channel.unanswered, channel.request_ready};
      const DWORD wait = MsgWaitForMultipleObjects(2, wakes, FALSE,
                                                   static_cast<DWORD>(deadline - now), QS_ALLINPUT);
      if (wait == WAIT_OBJECT_0) return true;  // left unanswered
      if (wait == WAIT_FAILED) {
        error = CallFailed("MsgWaitForMultipleObjects", GetLastError());
        return false;
      }
    }
  }

 private:
  std::shared_ptr<Channel> channel_;
  std::thread window_thread_;
  DWORD window_thread_id_ = 0;
};

}  // namespace

std::unique_ptr<PeerServer> MakePlatformPeerServer() { return std::make_unique<PeerServerWin32>(); }
