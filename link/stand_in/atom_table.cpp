#include "link/stand_in/atom_table.h"

#include <cstring>

#include "link/link_os.h"
#include "link/stand_in/names.h"

std::uint16_t AtomTable::Add(const char* name, std::uint32_t& error) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaxNameBytes) {
    error = kErrorInvalidParameter;
    return 0;
  }
  std::size_t free_slot = entries_.size();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].references > 0 && SameName(entries_[i].name, name)) {
      ++entries_[i].references;
      return static_cast<std::uint16_t>(kFirstAtom + i);
    }
    if (entries_[i].references == 0 && free_slot == entries_.size()) free_slot = i;
  }
  if (free_slot == entries_.size()) {
    if (entries_.size() >= kMaxAtoms) {
      error = kErrorNotEnoughMemory;
      return 0;
    }
    entries_.emplace_back();
  }
  entries_[free_slot] = Entry{name, 1};
  return static_cast<std::uint16_t>(kFirstAtom + free_slot);
}

void AtomTable::Delete(std::uint16_t atom) {
  if (Name(atom) != nullptr) --entries_[atom - kFirstAtom].references;
}

const std::string* AtomTable::Name(std::uint16_t atom) const {
  if (atom < kFirstAtom || atom - kFirstAtom >= static_cast<int>(entries_.size())) return nullptr;
  const Entry& e = entries_[atom - kFirstAtom];
  return e.references > 0 ? &e.name : nullptr;
}
