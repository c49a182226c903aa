// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The instruction sets this processor runs, so that tests and fuzzers can hold each of the
// decoder's fast paths against the plain code.
#pragma once

#include <vector>

#include "decode/instruction_set.h"

namespace brx1::testing {

// kNone (the plain code alone) first, then every set the processor runs.
inline std::vector<InstructionSet> InstructionSetsToTest() {
  std::vector<InstructionSet> sets;
  for (InstructionSet set : {InstructionSet::kNone, InstructionSet::kPortable,
                             InstructionSet::kSse2, InstructionSet::kAvx2, InstructionSet::kAvx512})
    if (Supports(set)) sets.push_back(set);
  return sets;
}

inline const char* NameOf(InstructionSet set) {
  switch (set) {
    case InstructionSet::kNone:
      return "none";
    case InstructionSet::kPortable:
      return "portable";
    case InstructionSet::kSse2:
      return "SSE2";
    case InstructionSet::kAvx2:
      return "AVX2";
    case InstructionSet::kAvx512:
      return "AVX-512";
  }
  return "?";
}

// Makes the fast paths use `set` for as long as it lives.
class UsingInstructionSet {
 public:
  explicit UsingInstructionSet(InstructionSet set) : previous_(ChosenInstructionSet()) {
    ChooseInstructionSet(set);
  }
  ~UsingInstructionSet() { ChooseInstructionSet(previous_); }
  UsingInstructionSet(const UsingInstructionSet&) = delete;
  UsingInstructionSet& operator=(const UsingInstructionSet&) = delete;

 private:
  InstructionSet previous_;
};

}  // namespace brx1::testing
