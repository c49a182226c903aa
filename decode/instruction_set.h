// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The instruction sets the decoder's fast paths are built for, chosen once per process at run
// time from what the processor supports. SSE2 is the x86-64 baseline. kNone turns the fast paths
// off, leaving the plain code alone; it is the only set away from x86-64.
#pragma once

#include <atomic>
#include <cstdint>

namespace brx1 {

enum class InstructionSet : std::uint8_t { kNone, kSse2, kAvx2, kAvx512 };

// Whether this processor runs code built for the set.
bool Supports(InstructionSet set);
// The fastest set this processor runs.
InstructionSet FastestInstructionSet();
// The set the fast paths use: the fastest, unless ChooseInstructionSet chose another (benchmarks
// measure each set in one binary). Choosing one the processor lacks changes nothing and returns
// false.
InstructionSet ChosenInstructionSet();
bool ChooseInstructionSet(InstructionSet set);

namespace detail {
// The choice, or kUnresolved until the first use looks at the processor. Constant-initialised, so
// it is there before any other static object asks; read once a frame, so an inline load.
inline constexpr int kUnresolved = -1;
inline std::atomic<int> chosenInstructionSet{kUnresolved};
InstructionSet ResolveInstructionSet();
}  // namespace detail

inline InstructionSet ChosenInstructionSet() {
  const int chosen = detail::chosenInstructionSet.load(std::memory_order_relaxed);
  return chosen != detail::kUnresolved ? static_cast<InstructionSet>(chosen)
                                       : detail::ResolveInstructionSet();
}

}  // namespace brx1
