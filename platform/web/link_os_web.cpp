// The link's OS services in a browser's page (link/link_os.h), answered in the page itself
// from its copy of the server's area (platform/web/web_net.h).
//
// Implements: atoms (the stand-in's table) and named mappings in the page's memory; the peer's window, which
//   is always there; a send, which hands the block its atom names to the page's copy after a
//   poll of the page's network, and replies as zerafinSIM --connect would (0 while the copy has
//   no data for it); the pause as a sleep that lets the browser run (emscripten_sleep); the
//   clock as the page's monotonic clock.
// Emulates: the Windows calls the link makes (FindWindowEx, RegisterWindowMessage, global
//   atoms, file mappings, SendMessageTimeout), for a peer inside the same page.
// Leaves out: other processes (a page has one display and its copy), time-outs (the copy
//   answers at once: a frame never waits for the network), the last error beyond "no peer".
#include <emscripten/emscripten.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "link/link_os.h"
#include "link/request_block.h"
#include "link/stand_in/atom_table.h"
#include "link/stand_in/names.h"
#include "platform/web/web_net.h"

namespace {

constexpr OsHandle kPeerWindow = 0x1001;

class WebLinkOs final : public LinkOs {
 public:
  OsHandle FindPeerWindow(const char* window_class) override {
    return std::string(window_class) == kPeerClass ? kPeerWindow : 0;
  }
  std::uint32_t RegisterMessage(const char* name) override { return RegisteredMessageNumber(name); }
  // The stand-in's own table: references counted and numbers handed out again, so a page that
  // opens and closes its link for hours never runs out of atoms.
  std::uint16_t AddAtom(const char* name) override { return atoms_.Add(name, last_error_); }
  void DeleteAtom(std::uint16_t atom) override { atoms_.Delete(atom); }
  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override {
    for (auto& [handle, mapping] : mappings_) {
      if (mapping.name == name) {
        last_error_ = kErrorAlreadyExists;
        return handle;
      }
    }
    const OsHandle handle = next_handle_++;
    mappings_[handle] = Mapping{name, std::vector<std::uint8_t>(bytes, 0)};
    last_error_ = 0;
    return handle;
  }
  std::uint8_t* MapView(OsHandle mapping) override {
    auto it = mappings_.find(mapping);
    return it == mappings_.end() ? nullptr : it->second.bytes.data();
  }
  void UnmapView(std::uint8_t* view) override { (void)view; }
  void CloseMapping(OsHandle mapping) override { mappings_.erase(mapping); }

  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam,
                 std::uint32_t timeout_ms, std::uintptr_t* reply) override {
    (void)message;
    (void)lparam;
    (void)timeout_ms;
    // The block is found through the atom's name, as the peer of the desktop finds it.
    std::vector<std::uint8_t>* block = nullptr;
    const std::string* atom = atoms_.Name(static_cast<std::uint16_t>(wparam));
    if (window == kPeerWindow && atom != nullptr) {
      for (auto& [handle, mapping] : mappings_) {
        if (SameName(mapping.name, *atom)) block = &mapping.bytes;
      }
    }
    if (block == nullptr) {
      last_error_ = kErrorInvalidWindowHandle;
      return false;
    }
    const std::optional<std::uintptr_t> answer = HandlePageBlock(block->data(), block->size());
    *reply = answer.value_or(0);
    last_error_ = 0;
    return true;
  }
  std::uint32_t LastError() override { return last_error_; }
  std::uint32_t ProcessId() override { return 1; }
  void Pause(std::uint32_t ms) override {
    PollPageNetwork();
    emscripten_sleep(ms);
  }
  std::uint64_t TickCount() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }

 private:
  struct Mapping {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  AtomTable atoms_;
  std::map<OsHandle, Mapping> mappings_;
  OsHandle next_handle_ = 0x100;
  std::uint32_t last_error_ = 0;
};

}  // namespace

LinkOs& PlatformLinkOs() {
  static WebLinkOs os;
  return os;
}
