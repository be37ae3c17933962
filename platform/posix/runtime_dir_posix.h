#pragma once
// Where the Linux link's peers meet: a private per-user directory holding one Unix socket per
// window class. What both sides speak over those sockets is in link/stand_in/frames.h.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/stand_in/frames.h"
#include "link/stand_in/names.h"

// The per-user runtime directory ($XDG_RUNTIME_DIR/zerafin, else ~/.zerafin-run), created
// 0700 when missing. Refused (false, `error` says why) unless it is a real directory, not a
// symbolic link, owned by this user and closed to everybody else.
bool PeerRuntimeDir(std::string& dir, std::string& error);

// The socket of the peer serving `window_class` in `dir`. False when the class name is not a
// plain name (letters, digits, '_', at most 32) or the path would be too long for a socket.
bool PeerSocketPath(const std::string& dir, const char* window_class, std::string& path,
                    std::string& error);
