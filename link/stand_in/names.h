#pragma once
// Names as Windows compares them for atoms, registered messages and mappings of the stand-in.

#include <cstdint>
#include <string>
#include <string_view>

// Equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);
// The name with its ASCII letters upper-cased: equal for names that SameName finds equal.
std::string FoldedName(std::string_view name);

// The registered message number for a name: the same in every process (0xC000-0xFFFF, case
// does not matter, like RegisterWindowMessageA); 0 for an empty name.
std::uint32_t RegisteredMessageNumber(const char* name);
