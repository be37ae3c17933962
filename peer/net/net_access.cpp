/*
 * Decides which addresses may use a server and limits how often refusals are logged. Text is
 * parsed into a Cidr, with IPv4 inside IPv6 reduced to plain IPv4, and an address is allowed when
 * one stored block contains it. Set has to run before Allows: until then the list is empty and
 * allows nobody.
 */
#include "peer/net/net_access.h"

#include <asio/ip/address.hpp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace net {
namespace {

bool ToBytes(const asio::ip::address& a, Cidr& c) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    const auto v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_bytes();
    c.v6 = false;
    std::memcpy(c.bytes, v4.data(), 4);
  } else if (a.is_v4()) {
    const auto v4 = a.to_v4().to_bytes();
    c.v6 = false;
    std::memcpy(c.bytes, v4.data(), 4);
  } else {
    const auto v6 = a.to_v6().to_bytes();
    c.v6 = true;
    std::memcpy(c.bytes, v6.data(), 16);
  }
  return true;
}

// Compares the prefix bits a byte at a time. For /20 the masks are 0xFF, 0xFF and 0xF0, as 20 - 16
// leaves 4 bits; prefix 0 skips the loop and matches the whole family.
bool Contains(const Cidr& block, const Cidr& a) {
  if (block.v6 != a.v6) return false;
  int bits = block.prefix;
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const std::uint8_t mask = bits >= 8 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - bits));
    if ((block.bytes[i] & mask) != (a.bytes[i] & mask)) return false;
  }
  return true;
}

}  // namespace

bool ParseCidr(const std::string& text, Cidr& cidr, std::string& error) {
  const std::size_t slash = text.find('/');
  const std::string address = text.substr(0, slash);
  asio::error_code ec;
  const asio::ip::address a = asio::ip::make_address(address, ec);
  if (ec) {
    error = "bad address block '" + text + "' (expected an address such as 192.168.1.0/24)";
    return false;
  }
  Cidr c;
  ToBytes(a, c);
  const int max = c.v6 ? 128 : 32;
  c.prefix = max;
  if (slash != std::string::npos) {
    const std::string p = text.substr(slash + 1);
    // Digits and length are checked first, so stoi gets at most three digits and cannot throw.
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(p) > max) {
      error = "bad prefix length in '" + text + "' (expected 0 to " + std::to_string(max) + ")";
      return false;
    }
    c.prefix = std::stoi(p);
  }
  cidr = c;
  return true;
}

bool AllowList::Set(const std::vector<std::string>& blocks, std::string& error) {
  std::vector<Cidr> out;
  const std::vector<std::string> loopback = {"127.0.0.0/8", "::1/128"};
  for (const std::string& b : blocks.empty() ? loopback : blocks) {
    Cidr c;
    if (!ParseCidr(b, c, error)) return false;
    out.push_back(c);
  }
  // Replaced only after every block has parsed, so a bad entry leaves the old list in force.
  blocks_ = std::move(out);
  return true;
}

bool AllowList::Allows(const std::string& address) const {
  asio::error_code ec;
  const asio::ip::address a = asio::ip::make_address(address, ec);
  if (ec) return false;
  Cidr c;
  ToBytes(a, c);
  for (const Cidr& b : blocks_) {
    if (Contains(b, c)) return true;
  }
  return false;
}

bool RefusalLog::Note(const std::string& name, const std::string& why, Clock::time_point now) {
  // Cuts off the port, so a sender that changes ports still shares one entry.
  const std::string key = name.substr(0, name.rfind(':')) + " " + why;
  // Bounds the memory; after a clear, each refusal counts as new again.
  if (times_.size() > 1024) times_.clear();
  auto [it, fresh] = times_.emplace(key, now);
  if (!fresh) {
    // A suppressed refusal does not move the time, so a steady sender still gets a line each
    // second.
    if (now - it->second < std::chrono::seconds(1)) return false;
    it->second = now;
  }
  if (log_ == nullptr) return true;
  std::fprintf(log_, "zerafinSIM: refused %s: %s\n", name.c_str(), why.c_str());
  std::fflush(log_);
  return true;
}

}  // namespace net
