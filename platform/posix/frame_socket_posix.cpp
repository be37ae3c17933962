// Whole frames over a Unix stream socket (platform/posix/frame_socket_posix.h), for the link's
// services, the peer server and the tests that stand in for either side.
//
// Implements: sending and receiving a frame of a known size whole (sendmsg and recvmsg in a loop,
//   without SIGPIPE), a descriptor passed with it (SCM_RIGHTS, close-on-exec on arrival), the
//   socket's send and receive time-outs, a time-out, a hang-up and a failure told apart.
// Emulates: nothing.
// Leaves out: frames of unknown size (every frame's size is fixed by link/stand_in/frames.h).
#include "platform/posix/frame_socket_posix.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it must run before any other call can change it. A result of 0 is not a
// time-out.
bool TimedOut(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

}  // namespace

FrameIo SendFrame(int socket_fd, const void* frame, std::size_t bytes, int passed_fd) {
  iovec iov{const_cast<void*>(frame), bytes};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (passed_fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passed_fd, sizeof(int));
  }
  std::size_t sent = 0;
  while (sent < bytes) {
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and by default end
    // the process.
    const ssize_t n = sendmsg(socket_fd, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return TimedOut(n) ? FrameIo::kTimedOut : FrameIo::kBroken;
    sent += static_cast<std::size_t>(n);
    // After 40 bytes of a 64-byte frame, the next call starts at byte 40 with 24 left.
    iov.iov_base = static_cast<char*>(iov.iov_base) + n;
    iov.iov_len -= static_cast<std::size_t>(n);
    msg.msg_control = nullptr;  // the descriptor went with the first part
    msg.msg_controllen = 0;
  }
  return FrameIo::kDone;
}

// `passed_fd` must come in as -1 or as a descriptor to be given up, since a newly arrived one
// closes whatever it holds.
FrameIo ReceiveFrame(int socket_fd, void* frame, std::size_t bytes, int& passed_fd,
                     const std::function<bool(std::size_t filled)>& before_read) {
  std::size_t filled = 0;
  while (filled < bytes) {
    // Runs again after an interrupted read too, so a deadline keeps counting down.
    if (before_read && !before_read(filled)) return FrameIo::kTimedOut;
    iovec iov{static_cast<char*>(frame) + filled, bytes - filled};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socket_fd, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      for (cmsghdr* h = CMSG_FIRSTHDR(&msg); h != nullptr; h = CMSG_NXTHDR(&msg, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
        // The header's own length is taken off first: with 4-byte ints, 8 bytes of data are two
        // descriptors.
        const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          if (passed_fd >= 0) close(passed_fd);
          std::memcpy(&passed_fd, CMSG_DATA(h) + i * sizeof(int), sizeof(int));
        }
      }
    }
    // Comes after the descriptors are collected; one that came with an earlier part stays in
    // `passed_fd` even on failure, for the caller to close.
    if (n <= 0) return TimedOut(n) ? FrameIo::kTimedOut : FrameIo::kBroken;
    filled += static_cast<std::size_t>(n);
  }
  return FrameIo::kDone;
}

void SetSocketTimeout(int socket_fd, int option, unsigned timeout_ms) {
  timeval tv{};
  tv.tv_sec = timeout_ms / 1000;
  // 1500 ms becomes 1 s and 500000 us.
  tv.tv_usec = static_cast<suseconds_t>((timeout_ms % 1000) * 1000);
  // A zero timeval means "wait forever"; a deadline that has run out waits the least possible.
  if (timeout_ms == 0) tv.tv_usec = 1;
  setsockopt(socket_fd, SOL_SOCKET, option, &tv, sizeof tv);
}
