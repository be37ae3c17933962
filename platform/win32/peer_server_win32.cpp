// The peer's transport on Windows: a hidden top-level window of the requested class that handles
// the registered link message. wParam names the client's file mapping through a global atom.
//
// The window lives on a thread of its own. Its window procedure maps the client's block and runs
// the handler of the latest ServeFor itself, on the thread that received the message, so the
// reply goes back with no hand-over between threads. A request the handler leaves unanswered is
// held on the window's thread, and the ServeFor in progress returns, so the owner carries on (or
// ends the process, and with it the exchange, as a dying peer would).
//
// Mapping a block costs more than the rest of an exchange, so the window's thread keeps the views
// of the last few clients' blocks (see ViewCache). It keeps no handle: a handle would keep the
// mapping's name alive after the client closes its block, and the client's next open of the same
// name would find it taken and fail. A view does not keep the name, so a client that closes and
// reopens gets a new block under the same name, and often under the same atom; the cache must
// notice that its view is then of the old block.

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/request_block.h"
#include "link/sim_link.h"
#include "peer/peer_server.h"

namespace {

// Longer than the client's 2000 ms send time-out, so a request left unanswered really fails, and
// the longest a request waits for the owner to take it.
constexpr DWORD kUnansweredHoldMs = 2500;

// The client's send time-out; a request that has waited this long in the queue may be gone.
constexpr ULONGLONG kClientSendTimeoutMs = kSendTimeoutMs;

// The window's timer: it ticks only while the thread takes its messages, so a tick long overdue
// says that the thread did not run, and requests may have waited out their time-outs meanwhile.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 250;
constexpr ULONGLONG kOverdueMs = kTickMs + kClientSendTimeoutMs / 2;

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

class ViewCache;
class Lapses;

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
  ViewCache* views = nullptr;     // window's thread only, while it handles messages
  Lapses* lapses = nullptr;       // likewise
  ULONGLONG last_seen = 0;        // window's thread: its last tick or the end of its last request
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
  channel.last_seen = GetTickCount64();
  SetTimer(window, kTickTimer, kTickMs, nullptr);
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

// The views of the last few clients' blocks, each with a copy of the block as this server left it
// after its last answer. Window's thread only.
//
// A view is used again only when its bytes differ from that copy: then the client has written
// into this very block since (no other process writes into a block whose client has closed it;
// only this view still maps it). When they are the same, the client may have closed the block
// and opened a new one under the same name and atom, so the name is opened again.
//
// Bytes that differ do not prove by themselves that the block is still the client's: a client
// may write a request, have it never arrive, close the block and send its next request from a
// new block under the same atom. A request never arrives when the client's send gives up while
// it waits in this window's queue (Wine then takes it out of the queue), or is refused because
// the window seems hung; both take a window that has not taken its messages for the send's
// whole time-out, because this thread was busy (see Lapses) or did not run at all (the process
// stopped: its timer then falls behind), and then every view is forgotten. With no stall, a
// request never arrives only when the client closes its block with records queued, or has sent
// it to another window. So that no write is ever taken from a block its client has given up, a
// view whose block holds a write is not used again. What is left: reads of such a block may be
// answered there in place of the client's first request from its new block, which then finds
// its values zero. That first request is always the open's handshake, which takes zero version
// words as "not yet" and asks again; by then the old block equals its copy, so the second pass
// is served from the new block.
class ViewCache {
 public:
  static constexpr std::size_t kEntries = 8;

  struct Entry {
    ATOM atom = 0;
    std::string name;
    std::uint8_t* view = nullptr;
    std::size_t bytes = 0;
    std::vector<std::uint8_t> left;  // the block as the last answer left it
    std::uint64_t used = 0;          // when it was last used, for the least recently used to go
  };

  ViewCache() = default;
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;
  ~ViewCache() { Clear(); }

  // The block of a request on `atom`, whose name is `name` now; nullptr when the name opens no
  // mapping. The entry stays valid until the next call.
  Entry* Find(ATOM atom, const std::string& name) {
    for (Entry& entry : entries_) {
      if (entry.atom != atom || entry.name != name) continue;
      if (Current(entry)) {
        entry.used = ++clock_;
        return &entry;
      }
      Drop(entry);
      break;
    }
    return Map(atom, name);
  }

  // Remembers the block as the answer left it.
  void Answered(Entry& entry) { std::memcpy(entry.left.data(), entry.view, entry.bytes); }

  // Forgets the views of an atom that names nothing now: its client has closed the block.
  void DropAtom(ATOM atom) {
    for (std::size_t i = entries_.size(); i-- > 0;) {
      if (entries_[i].atom == atom) Drop(entries_[i]);
    }
  }

  void Clear() {
    while (!entries_.empty()) Drop(entries_.back());
  }

 private:
  // Whether the view is sure to be the block the client sent this request from.
  static bool Current(const Entry& entry) {
    if (std::memcmp(entry.view, entry.left.data(), entry.bytes) == 0) return false;
    bool reads_only = true;
    const auto end = WalkBlock(entry.view, entry.bytes, [&](const BlockRecord& record) {
      if (record.id != kReadId) reads_only = false;
    });
    return end.has_value() && reads_only;
  }

  Entry* Map(ATOM atom, const std::string& name) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    if (mapping == nullptr) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    // The view keeps the block; the handle would keep its name from the client's next open.
    CloseHandle(mapping);
    if (view == nullptr) return nullptr;
    std::size_t bytes = 0;
    MEMORY_BASIC_INFORMATION info{};
    // A client may have made a smaller mapping; never hand on more than is mapped.
    if (VirtualQuery(view, &info, sizeof info) == sizeof info && info.BaseAddress == view) {
      bytes = info.RegionSize < kBlockBytes ? info.RegionSize : kBlockBytes;
    }
    if (bytes == 0) {
      UnmapViewOfFile(view);
      return nullptr;
    }
    if (entries_.size() == kEntries) {
      Entry* oldest = &entries_.front();
      for (Entry& entry : entries_) {
        if (entry.used < oldest->used) oldest = &entry;
      }
      Drop(*oldest);
    }
    Entry& entry = entries_.emplace_back();
    entry.atom = atom;
    entry.name = name;
    entry.view = static_cast<std::uint8_t*>(view);
    entry.bytes = bytes;
    entry.left.assign(entry.view, entry.view + bytes);
    entry.used = ++clock_;
    return &entry;
  }

  void Drop(Entry& entry) {
    UnmapViewOfFile(entry.view);
    if (&entry != &entries_.back()) entry = std::move(entries_.back());
    entries_.pop_back();
  }

  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

// How long this thread has worked on requests lately. A request waits in the queue only while
// the thread works on others (each client has one request out at a time, so the thread's own
// steps between requests add up to little), so a request can have waited out its client's
// time-out only after the thread has worked on others for nearly that long within a little more
// than that time.
class Lapses {
 public:
  // Adds a request's time; true when a request of another client may have been given up since
  // the last time this said so.
  bool Worked(ULONGLONG start, ULONGLONG end) {
    if (end == start) return false;  // below the clock's step: nobody waits on that
    const ULONGLONG slot = end / kSlotMs;
    Slot& at = slots_[slot % kSlots];
    if (at.slot != slot) at = {slot, 0};
    at.work += end - start;
    ULONGLONG sum = 0;
    for (const Slot& s : slots_) {
      if (s.slot + kSlots > slot) sum += s.work;  // within the last kSlots slots
    }
    if (sum < kClientSendTimeoutMs / 2) return false;
    for (Slot& s : slots_) s = {};
    return true;
  }

 private:
  struct Slot {
    ULONGLONG slot = 0, work = 0;
  };
  // The work of the last 3.2 s, in slots of 100 ms.
  static constexpr ULONGLONG kSlotMs = 100;
  static constexpr std::size_t kSlots = 32;
  Slot slots_[kSlots];
};

// One request: find the client's block by the atom's name and have the owner process it.
LRESULT OnRequest(Channel& channel, ViewCache& views, Lapses& lapses, WPARAM wparam) {
  const ULONGLONG arrived = GetTickCount64();
  // Neither a tick nor a request for that long: the thread did not run (a request is taken
  // before the timer's tick, so this request may be the first thing it does again).
  if (arrived - channel.last_seen >= kOverdueMs) views.Clear();
  char name[256] = {};
  // The client widens the atom with its sign; the atom is the low 16 bits.
  const ATOM atom = static_cast<ATOM>(wparam & 0xFFFF);
  if (GlobalGetAtomNameA(atom, name, sizeof name) == 0) {
    views.DropAtom(atom);
    return 0;
  }
  ViewCache::Entry* block = views.Find(atom, name);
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
  channel.last_seen = GetTickCount64();
  if (lapses.Worked(arrived, channel.last_seen)) views.Clear();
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
      return OnRequest(*channel, *channel->views, *channel->lapses, wparam);
    }
    if (message == WM_TIMER && wparam == kTickTimer) {
      const ULONGLONG now = GetTickCount64();
      if (now - channel->last_seen >= kOverdueMs && channel->views != nullptr) {
        channel->views->Clear();
      }
      channel->last_seen = now;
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
        ViewCache views;
        Lapses lapses;
        channel->views = &views;
        channel->lapses = &lapses;
        RunWindow(*channel, window);
        channel->views = nullptr;
        channel->lapses = nullptr;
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
