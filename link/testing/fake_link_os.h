#pragma once
// A small working stand-in for the link's OS services: an in-memory shared block and a
// scripted peer whose processing of the block the tests inject (`process`;
// peer/testing/fake_peer_link_os.h gives zerafinSIM's own over a data area). It keeps state and
// records what happened, so tests check behaviour rather than call sequences.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/link_os.h"

class FakeLinkOs : public LinkOs {
 public:
  // --- the scripted peer -------------------------------------------------------------
  // Processes a block that reached the peer and gives the reply; without it the block stays as
  // it is and the reply is reply_value.
  std::function<std::uintptr_t(std::uint8_t* block, std::size_t bytes)> process;
  bool has_uipc = true;   // a window of class UIPCMAIN exists
  bool has_fs98 = false;  // a window of class FS98MAIN exists
  std::uint32_t message_number = 0xC1A5;  // what RegisterMessage returns (0 = failure)
  bool atoms_fail = false;
  bool mapping_fails = false;
  bool mapping_exists = false;  // CreateMapping succeeds but reports kErrorAlreadyExists
  bool view_fails = false;
  std::uint32_t process_id = 0x1A4;

  // Sends: the next `failing_sends` sends fail with `send_error` as the last error.
  int failing_sends = 0;
  std::uint32_t send_error = kErrorTimeout;
  // Reply value of a successful send; the block is processed only when it is 1.
  std::uintptr_t reply_value = 1;
  // Runs after the peer processed the block, before the reply (to corrupt or inspect it).
  std::function<void(std::uint8_t* block)> after_processing;
  // A write the peer refuses: the block that carries it gets reply 0 and changes nothing.
  std::function<bool(std::uint32_t offset, std::uint32_t count)> refuses_write;
  // Runs before each send is handled; returning false fails that send (last error = send_error).
  std::function<bool(int send_index)> on_send;

  // --- the clock ---------------------------------------------------------------------
  // Virtual milliseconds: Pause moves it on by its time, a send that times out (last error
  // kErrorTimeout or 0) by its whole time-out, an answered send by reply_ms. Tests may move it.
  std::uint64_t now_ms = 0;
  std::uint32_t reply_ms = 0;

  // --- what happened -----------------------------------------------------------------
  std::vector<std::string> events;  // "AddAtom FSASMLIB:IPC:1A4:1", "DeleteAtom 49152", ...
  int sends = 0;                    // every SendTimed call
  int exchanges = 0;                // sends that reached the peer and were processed
  std::vector<std::uint32_t> pauses_ms;
  std::vector<std::uint32_t> read_offsets;  // offsets of read records, in order processed
  std::vector<std::uint32_t> read_counts;   // their byte counts
  struct Write {
    std::uint32_t offset;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Write> writes;  // write records the peer took, in order
  int live_atoms = 0, live_mappings = 0, live_views = 0;
  std::uint8_t* last_view = nullptr;

  // LinkOs
  OsHandle FindPeerWindow(const char* window_class) override;
  std::uint32_t RegisterMessage(const char* name) override;
  std::uint16_t AddAtom(const char* name) override;
  void DeleteAtom(std::uint16_t atom) override;
  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override;
  std::uint8_t* MapView(OsHandle mapping) override;
  void UnmapView(std::uint8_t* view) override;
  void CloseMapping(OsHandle mapping) override;
  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam,
                 std::uint32_t timeout_ms, std::uintptr_t* reply) override;
  bool PeerWindowExists(OsHandle window) override {
    return (window == 0x1001 && has_uipc) || (window == 0x1002 && has_fs98);
  }
  std::uint32_t LastError() override { return last_error_; }
  std::uint32_t ProcessId() override { return process_id; }
  void Pause(std::uint32_t ms) override {
    pauses_ms.push_back(ms);
    now_ms += ms;
  }
  std::uint64_t TickCount() override { return now_ms; }

 private:
  std::uint32_t last_error_ = 0;
  std::map<std::uint16_t, std::string> atoms_;
  std::map<OsHandle, std::vector<std::uint8_t>> mappings_;
  std::map<OsHandle, std::string> mapping_names_;
  OsHandle next_handle_ = 0x100;
};
