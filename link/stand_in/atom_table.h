#pragma once
// The global atom table of the stand-in: names (compared without case) with reference counts,
// numbered from 0xC000 like Windows' string atoms. A freed number is handed out again.

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class AtomTable {
 public:
  static constexpr std::uint16_t kFirstAtom = 0xC000;
  static constexpr std::size_t kMaxAtoms = 0x4000;  // 0xC000-0xFFFF
  static constexpr std::size_t kMaxNameBytes = 255;

  // GlobalAddAtomA: the atom of `name`, one more reference to it when it is there already.
  // 0 with `error` set (a Windows error code) for an empty or too long name, or a full table.
  std::uint16_t Add(const char* name, std::uint32_t& error);
  // GlobalDeleteAtom: one reference less; the atom goes with its last one. Unknown atoms are
  // passed over.
  void Delete(std::uint16_t atom);
  // The name of a live atom, or null.
  const std::string* Name(std::uint16_t atom) const;

 private:
  struct Entry {
    std::string name;
    int references = 0;
  };
  std::vector<Entry> entries_;                            // entries_[i] is atom kFirstAtom + i
  std::unordered_map<std::string, std::size_t> by_name_;  // live atoms by FoldedName
  std::set<std::size_t> free_;                            // entries of deleted atoms
};
