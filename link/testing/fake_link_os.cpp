/*
 * Keeps atoms, mappings and their bytes in maps and plays the peer inside SendTimed. A send goes
 * from the atom in wparam to its name, from the name to a mapping, and from there to that
 * mapping's bytes, so a caller must have added the atom and created the mapping under one name
 * first. The scripted failures are tested before that lookup, and calls leave their trace in the
 * events and counters.
 */
#include "link/testing/fake_link_os.h"

#include "link/request_block.h"

OsHandle FakeLinkOs::FindPeerWindow(const char* window_class) {
  const std::string cls = window_class;
  events.push_back("FindPeerWindow " + cls);
  if (cls == kPeerClass) return has_uipc ? 0x1001 : 0;
  if (cls == kNetworkPeerClass) return has_fs98 ? 0x1002 : 0;
  return 0;
}

std::uint32_t FakeLinkOs::RegisterMessage(const char* name) {
  events.push_back(std::string("RegisterMessage ") + name);
  return message_number;
}

std::uint16_t FakeLinkOs::AddAtom(const char* name) {
  events.push_back(std::string("AddAtom ") + name);
  if (atoms_fail) return 0;
  // With no atom alive the next one is 0xC000, which the events show as 49152.
  const std::uint16_t atom = static_cast<std::uint16_t>(0xC000 + atoms_.size());
  atoms_[atom] = name;
  ++live_atoms;
  return atom;
}

void FakeLinkOs::DeleteAtom(std::uint16_t atom) {
  events.push_back("DeleteAtom " + std::to_string(atom));
  if (atoms_.erase(atom) != 0) --live_atoms;
}

OsHandle FakeLinkOs::CreateMapping(const char* name, std::uint32_t bytes) {
  events.push_back(std::string("CreateMapping ") + name);
  if (mapping_fails) {
    last_error_ = kErrorNotEnoughMemory;
    return 0;
  }
  const OsHandle handle = next_handle_++;
  mappings_[handle].assign(bytes, 0xEE);  // fresh pages are not guaranteed to be clean here
  mapping_names_[handle] = name;
  ++live_mappings;
  // An existing name still yields a live handle, so the caller learns of it only from LastError
  // and has that handle to close.
  last_error_ = mapping_exists ? kErrorAlreadyExists : 0;
  return handle;
}

std::uint8_t* FakeLinkOs::MapView(OsHandle mapping) {
  events.push_back("MapView");
  auto it = mappings_.find(mapping);
  if (view_fails || it == mappings_.end()) return nullptr;
  ++live_views;
  // The view is the mapping's own storage, so it is valid only until CloseMapping erases the
  // mapping.
  last_view = it->second.data();
  return last_view;
}

void FakeLinkOs::UnmapView(std::uint8_t* view) {
  events.push_back("UnmapView");
  if (view != nullptr) --live_views;
}

void FakeLinkOs::CloseMapping(OsHandle mapping) {
  events.push_back("CloseMapping");
  if (mappings_.erase(mapping) != 0) {
    mapping_names_.erase(mapping);
    --live_mappings;
  }
}

bool FakeLinkOs::SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam,
                           std::intptr_t lparam, std::uint32_t timeout_ms, std::uintptr_t* reply) {
  // Counted before any failure, so on_send sees 0 for the first send and failed sends use up
  // indexes too.
  const int index = sends++;
  bool ok = true;
  if (failing_sends > 0) {
    --failing_sends;
    ok = false;
  }
  // A send already failed by failing_sends does not reach on_send.
  if (ok && on_send && !on_send(index)) ok = false;
  if (!ok) {
    last_error_ = send_error;
    // Only a time-out costs the caller its waiting time; other errors return with the clock
    // unmoved.
    if (send_error == kErrorTimeout || send_error == 0) now_ms += timeout_ms;
    return false;
  }
  // The peer finds the block through the atom's name, as the real one does.
  auto atom = atoms_.find(static_cast<std::uint16_t>(wparam));
  std::uint8_t* block = nullptr;
  std::size_t block_bytes = 0;
  if (atom != atoms_.end()) {
    // The loop runs on after a match, so of several mappings with one name the highest handle, the
    // newest, is used.
    for (auto& [handle, name] : mapping_names_) {
      if (name == atom->second) {
        block = mappings_[handle].data();
        block_bytes = mappings_[handle].size();
      }
    }
  }
  // A send with a wrong window, message, lparam or time-out, or an atom that leads to no block,
  // fails as if the window were gone and does not count as an exchange.
  const bool addressed_right = (window == 0x1001 || window == 0x1002) &&
                               message == message_number && lparam == 0 && timeout_ms == 2000 &&
                               block != nullptr;
  if (!addressed_right) {
    last_error_ = kErrorInvalidWindowHandle;
    return false;
  }
  ++exchanges;
  now_ms += reply_ms;
  bool refused = false;
  // Looks at all writes before anything is recorded or processed, so one refused write leaves the
  // whole block untouched, its reads included.
  if (refuses_write) {
    WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
      if (r.id == kWriteId && refuses_write(r.offset, r.count)) refused = true;
    });
  }
  if (reply_value == 1 && !refused) {
    // Note the reads and writes as the peer sees them, before processing.
    WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
      if (r.id == kWriteId) {
        // Copies the bytes now, since process may change the block; r.data counts from the block's
        // start.
        writes.push_back({r.offset, std::vector<std::uint8_t>(block + r.data, block + r.data + r.count)});
      }
      if (r.id != kReadId) return;
      read_offsets.push_back(r.offset);
      read_counts.push_back(r.count);
    });
    *reply = process ? process(block, block_bytes) : reply_value;
    if (after_processing) after_processing(block);
  } else {
    *reply = refused ? 0 : reply_value;
  }
  // A reply of 0 is still a delivered send: the caller gets true and must look at the reply
  // itself.
  last_error_ = 0;
  return true;
}
