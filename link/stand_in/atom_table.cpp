/*
 * Each atom is an index into a vector of entries, offset by kFirstAtom. Add and Delete move a slot
 * between the name map (live) and the free set (deleted), so it is in exactly one of them.
 */
#include "link/stand_in/atom_table.h"

#include <cstring>

#include "link/link_os.h"
#include "link/stand_in/names.h"

std::uint16_t AtomTable::Add(const char* name, std::uint32_t& error) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaxNameBytes) {
    error = kErrorInvalidParameter;
    return 0;
  }
  std::string key = FoldedName(name);
  if (auto it = by_name_.find(key); it != by_name_.end()) {
    ++entries_[it->second].references;
    return static_cast<std::uint16_t>(kFirstAtom + it->second);
  }
  std::size_t slot;
  if (!free_.empty()) {
    // The lowest free number first, as the table hands them out.
    slot = *free_.begin();
    free_.erase(free_.begin());
  } else if (entries_.size() < kMaxAtoms) {
    slot = entries_.size();
    entries_.emplace_back();
  } else {
    error = kErrorNotEnoughMemory;
    return 0;
  }
  // The first caller's spelling is kept; adding the name again in another case only raises the
  // count.
  entries_[slot] = Entry{name, 1};
  by_name_.emplace(std::move(key), slot);
  return static_cast<std::uint16_t>(kFirstAtom + slot);
}

void AtomTable::Delete(std::uint16_t atom) {
  // Name is null at zero references, so deleting an atom twice cannot push the count below zero.
  if (Name(atom) == nullptr) return;
  const std::size_t slot = atom - kFirstAtom;
  if (--entries_[slot].references == 0) {
    by_name_.erase(FoldedName(entries_[slot].name));
    free_.insert(slot);
  }
}

const std::string* AtomTable::Name(std::uint16_t atom) const {
  if (atom < kFirstAtom || atom - kFirstAtom >= static_cast<int>(entries_.size())) return nullptr;
  const Entry& e = entries_[atom - kFirstAtom];
  return e.references > 0 ? &e.name : nullptr;
}
