#pragma once
// The floor the link's benchmarks are measured against: a process that answers each request
// frame on a Unix socket with a reply frame, like the peer minus the work.

#include <sys/socket.h>
#include <unistd.h>

#include "link/stand_in/frames.h"

struct EchoPeer {
  pid_t pid = -1;
  int fd = -1;
};

// Forks the echo process; pid -1 when it could not be started.
inline EchoPeer StartEchoPeer() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    RequestFrame request;
    for (;;) {
      if (recv(pair[1], &request, sizeof request, MSG_WAITALL) != sizeof request) _exit(0);
      const ReplyFrame reply{kReplyFrameMagic, request.sequence, 1};
      if (send(pair[1], &reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) _exit(0);
    }
  }
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return {};
  }
  return {pid, pair[0]};
}

// One request frame out and its reply back; false when the echo is gone.
inline bool EchoRoundTrip(int fd, RequestFrame& request) {
  ReplyFrame reply{};
  ++request.sequence;
  return send(fd, &request, sizeof request, MSG_NOSIGNAL) == sizeof request &&
         recv(fd, &reply, sizeof reply, MSG_WAITALL) == sizeof reply;
}
