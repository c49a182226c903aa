// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The texts a person reads for a channel's value: status words, counts, the on-board timer with
// its duration, and measured quantities with two decimals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brx1 {

// Seconds as "<days>d hh:mm:ss", for example 100000 as "1d 03:46:40".
std::string FormatDuration(std::int32_t seconds);

// Text of channel c's value v as the value box shows it. The status channels 0 and 1 give no text
// for a value without a word (the box then keeps what it showed). The measured channels use
// `decimalSeparator` between units and hundredths; the battery temperature without a reading
// (NaN) reads "n/a".
std::optional<std::string> ChannelValueText(int channel, double value,
                                            std::string_view decimalSeparator);

// As ChannelValueText, but a status channel without a word gives its number.
std::string ChannelValueTextOrNumber(int channel, double value, std::string_view decimalSeparator);

}  // namespace brx1
