/*
 * Builds and checks the fixed-size frames of the timed send, and works out how long to wait for
 * the answering one.
 */
#include "link/stand_in/frames.h"

#include <algorithm>
#include <cstring>

RequestFrame MakeRequestFrame(std::uint32_t sequence, std::uint32_t message, std::int64_t wparam,
                              std::int64_t lparam, std::string_view block_name,
                              bool carries_block) {
  // Zeroing the frame ends the name: at most 63 bytes are copied below, so the last one stays NUL.
  RequestFrame frame{};
  frame.magic = kRequestFrameMagic;
  frame.sequence = sequence;
  frame.message = message;
  frame.flags = carries_block ? kFrameCarriesBlock : 0;
  frame.wparam = wparam;
  frame.lparam = lparam;
  std::memcpy(frame.block_name, block_name.data(),
              std::min(block_name.size(), kFrameNameBytes - 1));
  return frame;
}

bool IsRequestFrame(const RequestFrame& frame) {
  return frame.magic == kRequestFrameMagic &&
         std::memchr(frame.block_name, 0, kFrameNameBytes) != nullptr;
}

ReplyFrame MakeReplyFrame(std::uint32_t sequence, std::uint64_t reply) {
  return ReplyFrame{kReplyFrameMagic, sequence, reply};
}

ReplyMatch MatchReply(const ReplyFrame& frame, std::uint32_t sequence) {
  if (frame.magic != kReplyFrameMagic) return ReplyMatch::kNotAReply;
  return frame.sequence == sequence ? ReplyMatch::kThisRequest : ReplyMatch::kEarlierRequest;
}

std::uint32_t ReplyWaitMs(std::int64_t left_ms, std::uint32_t timeout_ms) {
  std::uint32_t ms = left_ms > 0 ? static_cast<std::uint32_t>(left_ms) : 0;
  // With a time-out of 2000, 1995 ms left gives 2000 and 1994 stays 1994. The sum is 64-bit so
  // that it cannot wrap near the top of the range.
  if (static_cast<std::uint64_t>(ms) + 5 >= timeout_ms) ms = timeout_ms;
  return ms;
}
