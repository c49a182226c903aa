// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
#include "cli/command_line.h"

#include <algorithm>

namespace brx1::cli {
namespace {

// The line width the help text is wrapped to.
constexpr std::size_t kHelpWidth = 80;

// `text` broken at blanks into lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
  // Returns at least one line, even for an empty text.
  std::vector<std::string> lines;
  std::string line;
  std::size_t from = 0;
  while (from < text.size()) {
    // find() gives npos when no blank follows, and min() clamps that to the text's end; two blanks
    // in a row yield an empty word, which keeps the doubled blank inside a line.
    const std::size_t end = std::min(text.find(' ', from), text.size());
    const std::string word = text.substr(from, end - from);
    // Worked example with width 10: line "abcde" and word "fghij" need 5 + 1 + 5 = 11, so "abcde"
    // is pushed and "fghij" starts the next line. A word wider than the width is still added to an
    // empty line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Skips the blank; after the last word `end` is the text's size and `from` passes it, ending
    // the loop.
    from = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// One-letter names get "-", all others "--".
std::string Dashed(const std::string& name) {
  return (name.size() == 1 ? "-" : "--") + name;
}

}  // namespace

// --help-all is a separate option whose first name is "help-all", so isSet() on the returned help
// option does not see it.
CommandLineOption CommandLineParser::addHelpOption() {
  CommandLineOption help{{"h", "help"}, "Displays help on commandline options.", ""};
  options_.push_back(help);
  options_.push_back({{"help-all"}, "Displays help, as --help does.", ""});
  return help;
}

CommandLineOption CommandLineParser::addVersionOption() {
  CommandLineOption version{{"v", "version"}, "Displays version information.", ""};
  options_.push_back(version);
  return version;
}

void CommandLineParser::addPositionalArgument(std::string name, std::string description,
                                              std::string syntax) {
  positionalHelp_.push_back({std::move(name), std::move(description), std::move(syntax)});
}

// A linear search: when two options share a name, the first added wins.
const CommandLineOption* CommandLineParser::find(const std::string& name) const {
  for (const CommandLineOption& option : options_)
    if (std::find(option.names.begin(), option.names.end(), name) != option.names.end())
      return &option;
  return nullptr;
}

bool CommandLineParser::parse(int argc, char** argv) {
  // The program's name in the usage line is argv[0] when there is one, else the default.
  if (argc > 0 && argv[0] != nullptr) program_ = argv[0];
  // Results of an earlier parse() are dropped, so parse() can be called again.
  found_.clear();
  positional_.clear();
  error_.clear();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Anything after "--", a lone "-", and every argument not starting with '-' is positional,
    // wherever it stands.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional_.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name[=value]", or "-abc": the switches a, b, c (the last may take the next argument).
    std::vector<std::string> names;
    std::string inlineValue;
    bool hasInlineValue = false;
    if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      // Worked example: "--pcm=48000" has '=' at 5, giving the name substr(2, 3) = "pcm" and the
      // value "48000"; without '=', npos takes the rest of the argument.
      names.push_back(argument.substr(2, equals == std::string::npos ? equals : equals - 2));
      if (equals != std::string::npos) {
        hasInlineValue = true;
        inlineValue = argument.substr(equals + 1);
      }
    } else {
      // "-fv" yields "f" and "v"; a single dash never carries an inline value, so "-f=x" yields
      // "f", "=" and "x".
      for (std::size_t k = 1; k < argument.size(); ++k) names.push_back(argument.substr(k, 1));
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      const CommandLineOption* option = find(names[k]);
      if (option == nullptr) {
        error_ = "Unknown option '" + names[k] + "'.";
        return false;
      }
      // The option as written, for error messages.
      const std::string dashed = argument[1] == '-' ? "--" + names[k] : "-" + names[k];
      if (option->valueName.empty()) {
        if (hasInlineValue) {
          error_ = "Unexpected value after '" + dashed + "'.";
          return false;
        }
        // Stored under the option's first name, so all its aliases count as one.
        found_.emplace_back(option->names.front(), "");
      } else if (hasInlineValue) {
        found_.emplace_back(option->names.front(), inlineValue);
      } else if (k + 1 == names.size() && i + 1 < argc) {
        found_.emplace_back(option->names.front(), argv[++i]);
      } else {
        error_ = "Missing value after '" + dashed + "'.";
        return false;
      }
    }
  }
  return true;
}

// Aliases are mapped to the first name; an unknown name is never set.
bool CommandLineParser::isSet(const std::string& name) const {
  const CommandLineOption* option = find(name);
  if (option == nullptr) return false;
  return std::any_of(found_.begin(), found_.end(),
                     [&](const auto& entry) { return entry.first == option->names.front(); });
}

// Searched from the back, so the last of repeated values wins.
std::string CommandLineParser::value(const CommandLineOption& option) const {
  for (auto entry = found_.rbegin(); entry != found_.rend(); ++entry)
    if (entry->first == option.names.front()) return entry->second;
  return option.defaultValue;
}

std::string CommandLineParser::helpText() const {
  std::string text = "Usage: " + program_ + " [options]";
  for (const Positional& argument : positionalHelp_) text += " " + argument.syntax;
  text += "\n" + description_ + "\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const CommandLineOption& option : options_) {
    std::string names;
    for (const std::string& name : option.names)
      names += (names.empty() ? "" : ", ") + Dashed(name);
    if (!option.valueName.empty()) names += " <" + option.valueName + ">";
    rows.emplace_back(names, option.description);
  }
  std::size_t column = 0;
  for (const auto& row : rows) column = std::max(column, row.first.size());
  for (const Positional& argument : positionalHelp_)
    column = std::max(column, argument.name.size());
  // The widest option or argument name plus four blanks gives the column where descriptions start.
  column += 4;  // two blanks before the names, two after
  const auto appendRow = [&](const std::string& left, const std::string& description) {
    const std::vector<std::string> lines =
        Wrapped(description, kHelpWidth > column + 20 ? kHelpWidth - column - 1 : 20);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Continuation lines start blank and are padded to the column too.
      std::string start = k == 0 ? "  " + left : "";
      start.resize(column, ' ');
      text += start + lines[k] + "\n";
    }
  };
  text += "\nOptions:\n";
  for (const auto& row : rows) appendRow(row.first, row.second);
  if (!positionalHelp_.empty()) {
    text += "\nArguments:\n";
    for (const Positional& argument : positionalHelp_)
      appendRow(argument.name, argument.description);
  }
  return text;
}

}  // namespace brx1::cli
