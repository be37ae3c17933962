#pragma once
// The signals that ask zerafinSIM's running mode to stop: the handler only sets the flag, the
// mode's loop looks at it and ends as after "quit".

#include <csignal>
#include <initializer_list>

inline volatile std::sig_atomic_t g_stop_requested = 0;

extern "C" inline void OnStopSignal(int) { g_stop_requested = 1; }

// From now on each of `signals` sets g_stop_requested instead of ending the process.
inline void CatchStopSignals(std::initializer_list<int> signals) {
  for (const int s : signals) std::signal(s, OnStopSignal);
}
