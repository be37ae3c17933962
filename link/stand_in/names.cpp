/*
 * Case folding and name hashing, all resting on one ASCII upper-casing so that they agree on which
 * names are equal.
 */
#include "link/stand_in/names.h"

namespace {

// Independent of the locale; bytes outside a-z, including those above 127, pass unchanged.
unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
  return folded;
}

std::uint32_t RegisteredMessageNumber(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // FNV-1a over the upper-cased name: stable across processes and builds.
  std::uint32_t h = 2166136261u;
  for (const char* p = name; *p != '\0'; ++p)
    h = (h ^ Upper(static_cast<unsigned char>(*p))) * 16777619u;
  // Keeps the low 14 bits: a hash of 0x12345678 gives 0xC000 + 0x1678 = 0xD678. Two different
  // names can share a number.
  return 0xC000 + (h % 0x4000);
}
