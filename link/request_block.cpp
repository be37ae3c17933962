/*
 * Spells the process id in hex, lowest digit first, then reverses it: 0x1A2C gives
 * FSASMLIB:IPC:1A2C:1.
 */
#include "link/request_block.h"

std::string BlockName(std::uint32_t process_id) {
  static const char kHex[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  // Runs once even for id 0, giving "0".
  do {
    digits[n++] = kHex[process_id & 0xF];
    process_id >>= 4;
  } while (process_id != 0);
  std::string name = kLinkMessageName;
  name += ':';
  while (n > 0) name += digits[--n];
  name += ":1";
  return name;
}
