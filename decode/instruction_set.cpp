// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/instruction_set.h"

namespace brx1 {

bool Supports(InstructionSet set) {
#if defined(BRX1_VECTOR_PATHS)
  // __builtin_cpu_init fills the processor data that the __builtin_cpu_supports checks below read.
  __builtin_cpu_init();
  switch (set) {
    case InstructionSet::kNone:
    case InstructionSet::kPortable:
    // Builds with vector paths treat these sets as always available.
    case InstructionSet::kSse2:
      return true;
    case InstructionSet::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("popcnt");
    case InstructionSet::kAvx512:
      // AVX-512 requires everything that AVX2 needs, plus BMI2 and each of the listed AVX-512
      // extensions.
      return Supports(InstructionSet::kAvx2) && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
             __builtin_cpu_supports("avx512vbmi2");
  }
  // This is reached only for a value outside the enumerators.
  return false;
#elif defined(BRX1_WORD_PATH)
  return set == InstructionSet::kNone || set == InstructionSet::kPortable;
#else
  return set == InstructionSet::kNone;
#endif
}

InstructionSet FastestInstructionSet() {
  // Sets are tried from widest to narrowest, and the first supported one wins.
  for (InstructionSet set : {InstructionSet::kAvx512, InstructionSet::kAvx2, InstructionSet::kSse2,
                             InstructionSet::kPortable})
    if (Supports(set)) return set;
  return InstructionSet::kNone;
}

InstructionSet detail::ResolveInstructionSet() {
  int unresolved = kUnresolved;
  // The store happens only while the choice is still unresolved. An earlier ChooseInstructionSet
  // or a concurrent resolve is therefore kept, and the load returns whichever value won.
  chosenInstructionSet.compare_exchange_strong(
      unresolved, static_cast<int>(FastestInstructionSet()), std::memory_order_relaxed);
  return static_cast<InstructionSet>(chosenInstructionSet.load(std::memory_order_relaxed));
}

bool ChooseInstructionSet(InstructionSet set) {
  // An unsupported set is refused and the earlier choice stays in place.
  if (!Supports(set)) return false;
  detail::chosenInstructionSet.store(static_cast<int>(set), std::memory_order_relaxed);
  return true;
}

}  // namespace brx1
