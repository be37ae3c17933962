// The link's OS services in a browser, before the page has a copy of the area to answer from.
//
// Implements: link/link_os.h's clock, pauses (they give the browser its turn) and process id;
//   blocks as memory of this program, registered messages and atoms as numbers of its own.
// Emulates: nothing of a peer: no peer window is ever found, and the reason says so.
// Leaves out: the peer itself (FindPeerWindow always answers 0, every send fails), so each
//   display shows its no-data state.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "link/link_os.h"

namespace {

class LinkOsWeb final : public LinkOs {
 public:
  OsHandle FindPeerWindow(const char*) override { return 0; }
  std::string PeerFailureReason() override { return "this page has no simulator to read from"; }

  std::uint32_t RegisterMessage(const char* name) override {
    auto [it, added] = messages_.try_emplace(name, next_message_);
    if (added) ++next_message_;
    return it->second;
  }
  std::uint16_t AddAtom(const char*) override {
    if (next_atom_ == 0xFFFF) next_atom_ = 0xC000;
    return next_atom_++;
  }
  void DeleteAtom(std::uint16_t) override {}

  OsHandle CreateMapping(const char*, std::uint32_t bytes) override {
    auto block = std::make_unique<std::uint8_t[]>(bytes);
    const OsHandle handle = reinterpret_cast<OsHandle>(block.get());
    mappings_[handle] = std::move(block);
    last_error_ = 0;
    return handle;
  }
  std::uint8_t* MapView(OsHandle mapping) override {
    return mappings_.contains(mapping) ? reinterpret_cast<std::uint8_t*>(mapping) : nullptr;
  }
  void UnmapView(std::uint8_t*) override {}
  void CloseMapping(OsHandle mapping) override { mappings_.erase(mapping); }

  bool SendTimed(OsHandle, std::uint32_t, std::intptr_t, std::intptr_t, std::uint32_t,
                 std::uintptr_t*) override {
    last_error_ = kErrorInvalidWindowHandle;
    return false;
  }
  bool PeerWindowExists(OsHandle) override { return false; }
  std::uint32_t LastError() override { return last_error_; }
  std::uint32_t ProcessId() override { return 1; }
  void Pause(std::uint32_t ms) override { emscripten_sleep(ms); }
  std::uint64_t TickCount() override { return static_cast<std::uint64_t>(emscripten_get_now()); }

 private:
  std::map<std::string, std::uint32_t> messages_;
  std::uint32_t next_message_ = 0xC000;
  std::uint16_t next_atom_ = 0xC000;
  std::map<OsHandle, std::unique_ptr<std::uint8_t[]>> mappings_;
  std::uint32_t last_error_ = 0;
};

}  // namespace

LinkOs& PlatformLinkOs() {
  static LinkOsWeb os;
  return os;
}
