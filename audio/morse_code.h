// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The International Morse code of the letters the beacon and its neighbours use: '.' a dit of one
// unit, '-' a dah of three. Between the elements of a letter one unit of silence, between letters
// three, between words seven.
#pragma once

#include <string_view>

namespace brx1 {

struct MorseLetter {
  char letter;
  std::string_view code;
};

inline constexpr MorseLetter kMorseLetters[] = {
    {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
    {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},    {'N', "-."},     {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},   {'T', "-"},      {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},  {'Z', "--.."},   {'0', "-----"}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
    {'4', "....-"}, {'5', "....."},  {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
    {'/', "-..-."}, {'?', "..--.."}, {'=', "-...-"},
};

// The code of `letter` (upper case), empty when it has none here.
constexpr std::string_view MorseCodeOf(char letter) {
  for (const MorseLetter& entry : kMorseLetters)
    if (entry.letter == letter) return entry.code;
  return {};
}

}  // namespace brx1
