// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "decode/channel_table.h"

namespace brx1 {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  // For empty or all-blank text, find_last_not_of returns npos and npos + 1 wraps to 0, giving an
  // empty view.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string ChannelCaption(const ChannelInfo& channel) {
  std::string caption(WithoutTrailingBlanks(channel.Name));
  if (!channel.Unit.empty()) caption += " [" + channel.Unit + "]";
  return caption;
}

}  // namespace brx1
