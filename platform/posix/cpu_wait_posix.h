#pragma once
// The CPU services of a spin on Linux (link/stand_in/hand_off.h: SpinWhilePays' `Cpu`), inline:
// the spin is on the hot path of every exchange.
//
// Implements: a pause between two looks at a word (the CPU's spin-wait hint: PAUSE on x86,
//   YIELD on arm64), and handing the CPU to another thread that is ready on it (sched_yield).
// Emulates: nothing.
// Leaves out: a spin-wait hint on other CPUs (the looks then follow each other at once).

#include <sched.h>

struct CpuWaitPosix {
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  static void Yield() { sched_yield(); }
};
