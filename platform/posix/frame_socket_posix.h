#pragma once
// Whole frames over a Unix stream socket, with a descriptor passed along (SCM_RIGHTS): what the
// link's timed send, the peer server and the tests that stand in for either side all do.

#include <cstddef>
#include <functional>

enum class FrameIo {
  kDone,
  kTimedOut,  // the socket's time-out ran out (SO_SNDTIMEO / SO_RCVTIMEO)
  kBroken,    // the other side has gone, or the socket failed
};

// sendmsg until the whole frame is out; `passed_fd` (when >= 0) travels with its first byte.
FrameIo SendFrame(int socket_fd, const void* frame, std::size_t bytes, int passed_fd = -1);

// recvmsg until the whole frame is in. A descriptor that comes with it lands in `passed_fd`
// (close-on-exec; the last one wins and earlier ones are closed), which the caller owns then.
// `before_read(filled)`, when given, runs before each read (to set the time-out that is left);
// when it returns false the receive ends as timed out.
FrameIo ReceiveFrame(int socket_fd, void* frame, std::size_t bytes, int& passed_fd,
                     const std::function<bool(std::size_t filled)>& before_read = {});

// Sets SO_SNDTIMEO or SO_RCVTIMEO; 0 ms waits the least possible, never forever.
void SetSocketTimeout(int socket_fd, int option, unsigned timeout_ms);
