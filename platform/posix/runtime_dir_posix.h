#pragma once
// Where the Linux link's peers meet: a private per-user directory holding one Unix socket per
// window class, plus the small wire format both sides speak over those sockets.

#include <cstddef>
#include <cstdint>
#include <string>

// The per-user runtime directory ($XDG_RUNTIME_DIR/zerafin, else /tmp/zerafin-<uid>), created
// 0700 when missing. Refused (false, `error` says why) unless it is a real directory, not a
// symbolic link, owned by this user and closed to everybody else.
bool PeerRuntimeDir(std::string& dir, std::string& error);

// The socket of the peer serving `window_class` in `dir`. False when the class name is not a
// plain name (letters, digits, '_', at most 32) or the path would be too long for a socket.
bool PeerSocketPath(const std::string& dir, const char* window_class, std::string& path,
                    std::string& error);

// The registered message number for a name: the same in every process (0xC000-0xFFFF, case
// does not matter, like RegisterWindowMessageA); 0 for an empty name.
std::uint32_t RegisteredMessageNumber(const char* name);

// --- frames on the peer socket -----------------------------------------------------------

inline constexpr std::uint32_t kRequestFrameMagic = 0x5246525A;  // "ZRFR"
inline constexpr std::uint32_t kReplyFrameMagic = 0x5046525A;    // "ZRFP"
inline constexpr std::uint32_t kFrameCarriesBlock = 1;  // the block's fd travels with the frame
inline constexpr std::size_t kFrameNameBytes = 64;

// One request: a window message with its parameters and the name of the block it is about.
struct RequestFrame {
  std::uint32_t magic;
  std::uint32_t sequence;
  std::uint32_t message;
  std::uint32_t flags;
  std::int64_t wparam;
  std::int64_t lparam;
  char block_name[kFrameNameBytes];  // NUL-terminated
};
static_assert(sizeof(RequestFrame) == 96);

// The answer to the request with the same sequence number.
struct ReplyFrame {
  std::uint32_t magic;
  std::uint32_t sequence;
  std::uint64_t reply;
};
static_assert(sizeof(ReplyFrame) == 16);
