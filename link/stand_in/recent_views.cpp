/*
 * Decides whether a request is answered in a view already held or in a newly mapped one, and when
 * all views go. Arrived looks up the block, the caller answers in that entry and hands it to
 * Answered, then calls Finished. Answered takes the copy that the next lookup compares with, so it
 * must follow the last change to the block.
 */
#include "link/stand_in/recent_views.h"

#include <cstring>
#include <utility>

#include "link/request_block.h"

ViewCache::Entry* ViewCache::Find(std::uint16_t atom, const std::string& name) {
  for (Entry& entry : entries_) {
    if (entry.atom != atom || entry.name != name) continue;
    if (Current(entry)) {
      entry.used = ++clock_;
      return &entry;
    }
    // Drop may move the last entry into this slot, so the loop must not go on after it.
    Drop(entry);
    break;
  }
  return Map(atom, name);
}

void ViewCache::Answered(Entry& entry) { std::memcpy(entry.left.data(), entry.view, entry.bytes); }

void ViewCache::DropAtom(std::uint16_t atom) {
  // Runs backward because Drop fills slot i with the last entry, which this loop has already
  // checked.
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].atom == atom) Drop(entries_[i]);
  }
}

void ViewCache::Clear() {
  while (!entries_.empty()) Drop(entries_.back());
}

// Whether the view is sure to be the block the client sent this request from.
bool ViewCache::Current(const Entry& entry) {
  if (std::memcmp(entry.view, entry.left.data(), entry.bytes) == 0) return false;
  bool reads_only = true;
  const auto end = WalkBlock(entry.view, entry.bytes, [&](const BlockRecord& record) {
    if (record.id != kReadId) reads_only = false;
  });
  return end.has_value() && reads_only;
}

ViewCache::Entry* ViewCache::Map(std::uint16_t atom, const std::string& name) {
  const BlockMapper::View view = mapper_.Open(name);
  if (view.at == nullptr) return nullptr;
  // A client may have made a smaller mapping; never hand on more than is mapped.
  const std::size_t bytes = view.region < kBlockBytes ? view.region : kBlockBytes;
  if (bytes == 0) {
    mapper_.Close(view.at);
    return nullptr;
  }
  // Evicts only once the new view is mapped, so a name that does not open costs no cached view.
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
  entry.view = view.at;
  entry.bytes = bytes;
  // Until the client writes again the view equals this copy, so even an unanswered request makes
  // the next lookup open the name again.
  entry.left.assign(entry.view, entry.view + bytes);
  entry.used = ++clock_;
  return &entry;
}

void ViewCache::Drop(Entry& entry) {
  // Close comes first, as the move below overwrites entry.view. Afterwards the reference names
  // another entry or none.
  mapper_.Close(entry.view);
  if (&entry != &entries_.back()) entry = std::move(entries_.back());
  entries_.pop_back();
}

bool Lapses::Worked(std::uint64_t start_ms, std::uint64_t end_ms) {
  if (end_ms == start_ms) return false;  // below the clock's step: nobody waits on that
  const std::uint64_t slot = end_ms / kSlotMs;
  Slot& at = slots_[slot % kSlots];
  // Work ending at 3250 ms is slot 32, index 0: it replaces what slot 0 left there, while slots 1
  // to 31 still count.
  if (at.slot != slot) at = {slot, 0};
  at.work += end_ms - start_ms;
  std::uint64_t sum = 0;
  for (const Slot& s : slots_) {
    if (s.slot + kSlots > slot) sum += s.work;  // within the last kSlots slots
  }
  if (sum < RecentViews::kClientSendTimeoutMs / 2) return false;
  // Starts from nothing, so the same work does not clear the views twice.
  for (Slot& s : slots_) s = {};
  return true;
}

ViewCache::Entry* RecentViews::Arrived(std::uint16_t atom, const char* name, std::uint64_t now_ms) {
  // Neither a tick nor a request for that long: the thread did not run.
  if (now_ms - last_seen_ >= kOverdueMs) views_.Clear();
  if (name == nullptr) {
    views_.DropAtom(atom);
    return nullptr;
  }
  return views_.Find(atom, name);
}

void RecentViews::Finished(std::uint64_t arrived_ms, std::uint64_t now_ms) {
  // The request's own time goes to Lapses, so it must not also count as a silence in Arrived or
  // Tick.
  last_seen_ = now_ms;
  if (lapses_.Worked(arrived_ms, now_ms)) views_.Clear();
}

void RecentViews::Tick(std::uint64_t now_ms) {
  if (now_ms - last_seen_ >= kOverdueMs) views_.Clear();
  last_seen_ = now_ms;
}
