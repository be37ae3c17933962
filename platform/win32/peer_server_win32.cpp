// The peer's transport on Windows: a hidden top-level window of the requested class that handles
// the registered link message. wParam names the client's file mapping through a global atom;
// the window procedure maps it, hands the block to the handler and returns the handler's reply.

#include <windows.h>

#include <string>

#include "peer/peer_server.h"

namespace {

constexpr const char* kLinkMessage = "FSASMLIB:IPC";
constexpr std::size_t kBlockBytes = 0x8000;
// Longer than the client's 2000 ms send time-out, so a request left unanswered really fails.
constexpr DWORD kUnansweredHoldMs = 2500;

std::string CallFailed(const char* call) {
  const DWORD code = GetLastError();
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

class PeerServerWin32 final : public PeerServer {
 public:
  ~PeerServerWin32() override {
    if (window_ != nullptr) DestroyWindow(window_);
    if (registered_class_) UnregisterClassA(class_name_.c_str(), GetModuleHandleA(nullptr));
  }

  bool Listen(const std::string& window_class, std::string& error) override {
    if (window_ != nullptr) {
      error = "the server already listens as " + class_name_;
      return false;
    }
    if (FindWindowExA(nullptr, nullptr, window_class.c_str(), nullptr) != nullptr) {
      error = "a window of class " + window_class + " exists already: another peer is running";
      return false;
    }
    message_ = RegisterWindowMessageA(kLinkMessage);
    if (message_ == 0) {
      error = CallFailed("RegisterWindowMessageA");
      return false;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PeerServerWin32::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = window_class.c_str();
    if (RegisterClassA(&wc) == 0) {
      if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = CallFailed("RegisterClassA");
        return false;
      }
      // Another server of this process made the class; a class made by other code would send
      // the requests elsewhere.
      WNDCLASSA existing{};
      if (!GetClassInfoA(instance, window_class.c_str(), &existing) ||
          existing.lpfnWndProc != &PeerServerWin32::WindowProc) {
        error = "the window class " + window_class + " belongs to other code in this process";
        return false;
      }
    } else {
      registered_class_ = true;
    }
    class_name_ = window_class;
    // Top-level (not message-only), so that FindWindowExA with no parent finds it; never shown.
    window_ = CreateWindowExA(0, window_class.c_str(), window_class.c_str(), WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
      error = CallFailed("CreateWindowExA");
      return false;
    }
    return true;
  }

  bool ServeFor(int timeout_ms, const RequestHandler& handler, std::string& error) override {
    if (window_ == nullptr) {
      error = closed_ ? "the peer window was closed" : "the server is not listening";
      return false;
    }
    handler_ = &handler;
    unanswered_ = false;
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
    bool ok = true;
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          error = "the server was asked to quit";
          ok = false;
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // Requests handled inside PeekMessageA (sent from other threads) set it too.
        if (unanswered_) break;
      }
      if (!ok) break;
      // After leaving a request unanswered, hand control back at once: the owner may be about
      // to vanish (a peer that dies mid-exchange) and must not serve the client's retries first.
      if (unanswered_) break;
      if (window_ == nullptr) {
        error = "the peer window was closed";
        ok = false;
        break;
      }
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) break;
      const DWORD wait = MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                                   static_cast<DWORD>(deadline - now), QS_ALLINPUT);
      if (wait == WAIT_FAILED) {
        error = CallFailed("MsgWaitForMultipleObjects");
        ok = false;
        break;
      }
    }
    handler_ = nullptr;
    return ok;
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<PeerServerWin32*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr) {
      if (self->message_ != 0 && message == self->message_) return self->OnRequest(wparam);
      if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
      }
      if (message == WM_NCDESTROY) {
        self->window_ = nullptr;
        self->closed_ = true;
      }
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }

  // One request: find the client's block by the atom's name, let the handler process it.
  LRESULT OnRequest(WPARAM wparam) {
    char name[256] = {};
    // The client widens the atom with its sign; the atom is the low 16 bits.
    const ATOM atom = static_cast<ATOM>(wparam & 0xFFFF);
    if (GlobalGetAtomNameA(atom, name, sizeof name) == 0) return 0;
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (mapping == nullptr) return 0;
    LRESULT reply = 0;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (view != nullptr) {
      MEMORY_BASIC_INFORMATION info{};
      // A client may have made a smaller mapping; never hand on more than is mapped.
      std::size_t bytes = 0;
      if (VirtualQuery(view, &info, sizeof info) == sizeof info && info.BaseAddress == view) {
        bytes = info.RegionSize < kBlockBytes ? info.RegionSize : kBlockBytes;
      }
      std::optional<std::uintptr_t> answer = std::uintptr_t{0};
      if (bytes > 0 && handler_ != nullptr) {
        try {
          answer = (*handler_)(static_cast<std::uint8_t*>(view), bytes);
        } catch (...) {
          answer = std::uintptr_t{0};
        }
      }
      UnmapViewOfFile(view);
      if (answer.has_value()) {
        reply = static_cast<LRESULT>(*answer);
      } else {
        CloseHandle(mapping);
        // Hold the reply past the client's time-out; its send then fails as a real one would.
        Sleep(kUnansweredHoldMs);
        unanswered_ = true;
        return 0;
      }
    }
    CloseHandle(mapping);
    return reply;
  }

  HWND window_ = nullptr;
  bool closed_ = false;
  bool registered_class_ = false;
  std::string class_name_;
  UINT message_ = 0;
  const RequestHandler* handler_ = nullptr;
  bool unanswered_ = false;
};

}  // namespace

std::unique_ptr<PeerServer> MakePlatformPeerServer() { return std::make_unique<PeerServerWin32>(); }
