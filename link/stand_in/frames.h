#pragma once
// The frames the stand-in's timed send puts on the peer socket: a request carries one window
// message with its parameters and the name of the block it is about; the peer answers with a
// reply frame of the same sequence number. The first request about a block on a connection
// carries the block's descriptor with it.

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::uint32_t kRequestFrameMagic = 0x5246525A;  // "ZRFR"
inline constexpr std::uint32_t kReplyFrameMagic = 0x5046525A;    // "ZRFP"
inline constexpr std::uint32_t kFrameCarriesBlock = 1;  // the block's fd travels with the frame
inline constexpr std::size_t kFrameNameBytes = 64;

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

struct ReplyFrame {
  std::uint32_t magic;
  std::uint32_t sequence;
  std::uint64_t reply;
};
static_assert(sizeof(ReplyFrame) == 16);

// A request; a block name too long for the frame is cut to fit.
RequestFrame MakeRequestFrame(std::uint32_t sequence, std::uint32_t message, std::int64_t wparam,
                              std::int64_t lparam, std::string_view block_name, bool carries_block);
// True when the frame is a request at all: the magic, and a name that ends within the frame.
bool IsRequestFrame(const RequestFrame& frame);

ReplyFrame MakeReplyFrame(std::uint32_t sequence, std::uint64_t reply);

enum class ReplyMatch {
  kThisRequest,     // the answer to the request waited for
  kEarlierRequest,  // a late answer to an earlier one: never taken for this one
  kNotAReply,       // not the protocol: the connection is useless
};
ReplyMatch MatchReply(const ReplyFrame& frame, std::uint32_t sequence);

// How long the next receive of a reply may wait, `left_ms` before the deadline of a send whose
// time-out is `timeout_ms`. Within a few ms of the whole time-out (the usual case: the send
// took next to nothing) it is the whole time-out, so the socket option rarely needs a call.
std::uint32_t ReplyWaitMs(std::int64_t left_ms, std::uint32_t timeout_ms);
