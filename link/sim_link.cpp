/*
 * Queues read and write records in a shared block, has the peer window answer them in place, and
 * copies the read results out. An open must come first: it finds the peer, creates the mapping and
 * checks the versions through the same queue calls. LinkRead and LinkWrite then append at Next and
 * keep a matching entry in queue_; LinkProcess sends the batch and empties both. Read destinations
 * must stay valid until that call returns, as they are filled only there.
 */
#include "link/sim_link.h"

#include <cstring>

// Indexed by LinkResult, so the order must follow the codes; the two adjacent literals for code 14
// join into one entry.
const char* const ResultMessages[kLinkResultCount] = {
    "Okay",
    "Attempt to Open when already Open",
    "Cannot link to the simulator interface or its network client",
    "Failed to Register common message with Windows",
    "Failed to create Atom for mapping filename",
    "Failed to create a file mapping object",
    "Failed to open a view to the file map",
    "Incorrect version of the simulator interface, or not the simulator interface",
    "Sim is not version requested",
    "Call cannot execute, link not Open",
    "Call cannot execute: no requests accumulated",
    "IPC timed out all retries",
    "IPC sendmessage failed all retries",
    "IPC request contains bad data",
    "Maybe running on the network client, but the simulator is not running on the server, or "
    "wrong simulator interface",
    "Read or Write request cannot be added, memory for Process is full",
};

const char* const SimulatorNames[kSimulatorCount] = {
    "Any", "FS98", "FS2K", "CFS2", "CFS1", "FLY", "FS2002", "FSNEXT", "FSYETANOTHER",
};

SimLink::SimLink(LinkOs& os) : os_(os) {}

// Forgets the handles without releasing them; LinkClose is what gives them back.
void SimLink::LinkReset() {
  state_ = LinkState{};
  queue_.clear();
}

bool SimLink::LinkOpen(std::int32_t requested_simulator, LinkResult& result) {
  interface_version_ = 0;
  simulator_version_ = 0;
  if (state_.View != nullptr) {
    result = kLinkAlreadyOpen;
    return false;
  }

  bool found_by_network_class = false;
  state_.PeerWindow = os_.FindPeerWindow(kPeerClass);
  if (state_.PeerWindow == 0) {
    state_.PeerWindow = os_.FindPeerWindow(kNetworkPeerClass);
    found_by_network_class = true;
  }
  if (state_.PeerWindow == 0) {
    result = kLinkNoPeer;
    return false;
  }

  state_.MessageId = os_.RegisterMessage(kLinkMessageName);
  if (state_.MessageId == 0) {
    result = kLinkNoMessage;
    return false;
  }

  const std::string name = BlockName(os_.ProcessId());
  // From here on a failure may leave an atom, mapping or view held, so each failing exit goes
  // through LinkClose.
  const auto fail = [&](LinkResult code) {
    result = code;
    LinkClose();
    return false;
  };

  // The atom is 16 bits; string atoms lie in 0xC000-0xFFFF, so widening keeps the sign.
  state_.Atom = static_cast<std::int16_t>(os_.AddAtom(name.c_str()));
  if (state_.Atom == 0) return fail(kLinkNoAtom);

  state_.Mapping = os_.CreateMapping(name.c_str(), kBlockBytes);
  // The last error must be taken right after the call: a mapping of our name that already
  // exists belongs to someone else.
  const bool existed = os_.LastError() == kErrorAlreadyExists;
  if (state_.Mapping == 0 || existed) return fail(kLinkNoMapping);

  state_.View = os_.MapView(state_.Mapping);
  if (state_.View == nullptr) return fail(kLinkNoView);
  state_.Next = state_.View;

  // One pass queues 20 + 20 + 14 bytes and sends them. Both versions start at 0, so at least one
  // pass runs; the loop stops once both are non-zero, or after five passes.
  for (int pass = 0; pass < kHandshakePasses; ++pass) {
    if (interface_version_ != 0 && simulator_version_ != 0) break;
    LinkResult step = kLinkOkay;
    if (!LinkRead(kInterfaceVersionOffset, 4, &interface_version_, step)) return fail(step);
    if (!LinkRead(kSimulatorVersionOffset, 4, &simulator_version_, step)) return fail(step);
    if (!LinkWrite(kHandshakeWordOffset, 2, &handshake_word_, step) && pass == 0) {
      return fail(step);
    }
    if (!LinkProcess(step)) return fail(step);
    os_.Pause(kHandshakePauseMs);
  }

  if (interface_version_ < kMinInterfaceVersion || !HasSimulatorTag(simulator_version_)) {
    // The same failed check gets a different code when only the network client's window was found.
    return fail(found_by_network_class ? kLinkNoServerSim : kLinkWrongVersion);
  }
  // Drops the tag, so 0xFADE0007 becomes 7, the form requested_simulator is compared in; a request
  // of 0 accepts any code.
  simulator_version_ = SimulatorCode(simulator_version_);
  if (requested_simulator != 0 &&
      static_cast<std::uint32_t>(requested_simulator) != simulator_version_) {
    return fail(kLinkWrongSimulator);
  }
  result = kLinkOkay;
  return true;
}

// Works from any half-open state and may be repeated, since each handle is zeroed once released.
void SimLink::LinkClose() {
  state_.PeerWindow = 0;
  state_.MessageId = 0;
  state_.Next = nullptr;
  queue_.clear();
  // Release order: atom, view, mapping.
  if (state_.Atom != 0) {
    os_.DeleteAtom(static_cast<std::uint16_t>(state_.Atom));
    state_.Atom = 0;
  }
  if (state_.View != nullptr) {
    os_.UnmapView(state_.View);
    state_.View = nullptr;
  }
  if (state_.Mapping != 0) {
    os_.CloseMapping(state_.Mapping);
    state_.Mapping = 0;
  }
}

bool SimLink::CanQueue(std::uint32_t header_bytes, std::uint32_t count, LinkResult& result) const {
  if (state_.View == nullptr) {
    result = kLinkNotOpen;
    return false;
  }
  const std::uint64_t queued = static_cast<std::uint64_t>(state_.Next - state_.View);
  // The sum is 64-bit, so a huge count cannot wrap round below the limit. Room for the terminator
  // is kept back: an empty block takes a read of at most 0x7F00 - 16 - 4 = 32492 bytes.
  if (queued + header_bytes + count + kTerminatorBytes > kBlockUsableBytes) {
    result = kLinkFull;
    return false;
  }
  return true;
}

bool SimLink::LinkRead(std::uint32_t offset, std::uint32_t count, void* destination,
                       LinkResult& result) {
  if (!CanQueue(kReadHeaderBytes, count, result)) return false;
  // The wire carries the destination as a 32-bit value; the walk uses the queue list's copy.
  std::uint8_t* data =
      PutReadHeader(state_.Next, offset, count,
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(destination)));
  // Zeroed so that bytes left from an earlier batch are not taken for an answer.
  std::memset(data, 0, count);
  state_.Next = data + count;
  queue_.push_back({kReadId, offset, count, destination});
  result = kLinkOkay;
  return true;
}

bool SimLink::LinkWrite(std::uint32_t offset, std::uint32_t count, const void* source,
                        LinkResult& result) {
  if (!CanQueue(kWriteHeaderBytes, count, result)) return false;
  std::uint8_t* data = PutWriteHeader(state_.Next, offset, count);
  // A null source queues count zeros rather than failing.
  if (count != 0) {
    if (source != nullptr) {
      std::memcpy(data, source, count);
    } else {
      std::memset(data, 0, count);
    }
  }
  state_.Next = data + count;
  queue_.push_back({kWriteId, offset, count, nullptr});
  result = kLinkOkay;
  return true;
}

void SimLink::EndExchange() {
  queue_.clear();
  state_.Next = state_.View;
}

bool SimLink::LinkProcess(LinkResult& result) {
  if (state_.View == nullptr) {
    result = kLinkNotOpen;
    return false;
  }
  if (state_.Next == state_.View) {
    result = kLinkNothingQueued;
    return false;
  }
  const bool ok = Exchange(result);
  // Told last, with the batch already cleared, because the observer may close the link here and
  // unmap the view.
  if (observer_ != nullptr) observer_->ExchangeFinished(ok, result);
  return ok;
}

bool SimLink::Exchange(LinkResult& result) {
  PutU32(state_.Next, kEndId);
  // From here on the queue counts as empty, whatever happens.
  state_.Next = state_.View;

  std::uintptr_t reply = 0;
  bool sent = false;
  // With no observer, a hung peer can hold the caller for about 23 s: 11 sends of 2000 ms and 10
  // pauses of 100 ms.
  for (int attempt = 0; attempt < kSendAttempts && !sent; ++attempt) {
    if (attempt > 0) {
      if (observer_ != nullptr && !observer_->KeepRetrying(os_.LastError())) break;
      os_.Pause(kRetryPauseMs);
    }
    sent =
        os_.SendTimed(state_.PeerWindow, state_.MessageId, state_.Atom, 0, kSendTimeoutMs, &reply);
  }
  if (!sent) {
    const std::uint32_t error = os_.LastError();
    EndExchange();
    result = error == 0 ? kLinkTimedOut : kLinkSendFailed;
    return false;
  }
  // On any reply but 1 the batch is dropped and no destination is touched.
  if (reply != 1) {
    EndExchange();
    result = kLinkBadData;
    return false;
  }

  const std::uint8_t* p = state_.View;
  // Steps by the counts in queue_, not those in the block, so a count changed there does not alter
  // how much is copied. Data is copied as the walk goes: a mismatch at the third record leaves the
  // destinations of the first two already filled.
  for (const QueuedRecord& record : queue_) {
    if (RecordId(p) != record.Id) {
      EndExchange();
      result = kLinkBadData;
      return false;
    }
    p += RecordHeaderBytes(record.Id);
    if (record.Id == kReadId && record.Destination != nullptr && record.Count != 0) {
      std::memcpy(record.Destination, p, record.Count);
    }
    p += record.Count;
  }
  if (RecordId(p) != kEndId) {
    EndExchange();
    result = kLinkBadData;
    return false;
  }
  EndExchange();
  result = kLinkOkay;
  return true;
}
