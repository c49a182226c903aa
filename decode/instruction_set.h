// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The instruction sets the decoder's fast paths are built for, chosen once per process at run
// time from what the processor supports. kPortable works eight bytes at a time in a 64-bit word
// on any little-endian processor with 128-bit integers (a Raspberry Pi's among them); SSE2 is the
// x86-64 baseline. kNone turns the fast paths off, leaving the plain code alone.
#pragma once

#include <atomic>
#include <cstdint>

// The portable path reads a word's bytes in little-endian order and keeps a long line's masks in
// 128-bit integers.
#if defined(__SIZEOF_INT128__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define BRX1_WORD_PATH 1
// The x86-64 vector paths, unless the build leaves them out (BRX1_FAST_PATHS=OFF in CMake) to
// test the portable path as other processors run it.
#if defined(__x86_64__) && !defined(BRX1_NO_VECTOR_PATHS)
#define BRX1_VECTOR_PATHS 1
#endif
#endif

namespace brx1 {

// Ordered from slow to fast: a set runs on every processor that runs a later one.
enum class InstructionSet : std::uint8_t { kNone, kPortable, kSse2, kAvx2, kAvx512 };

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
