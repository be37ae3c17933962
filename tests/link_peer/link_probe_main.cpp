// A small link client for the tests: opens the link, then answers "read OFFSET COUNT" lines
// from standard input with "value HEX result CODE", until "quit" or the end of input.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "link/link_open_log.h"
#include "link/sim_link.h"

int main() {
  SimLink link(PlatformLinkOs());
  link.LinkReset();
  LinkResult result = 0;
  link.LinkOpen(0, result);
  std::printf("open %u\n", static_cast<unsigned>(result));
  if (result != 0) std::printf("reason %s\n", LinkOpenFailureReason(result, PlatformLinkOs()).c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "quit") break;
    if (word != "read") continue;
    std::string offset_text;
    unsigned count = 0;
    in >> offset_text >> count;
    std::uint32_t value = 0;
    const std::uint32_t offset =
        static_cast<std::uint32_t>(std::strtoul(offset_text.c_str(), nullptr, 0));
    if (link.LinkRead(offset, count > 4 ? 4 : count, &value, result)) link.LinkProcess(result);
    std::printf("value %X result %u\n", static_cast<unsigned>(value),
                static_cast<unsigned>(result));
    std::fflush(stdout);
  }
  link.LinkClose();
  return 0;
}
