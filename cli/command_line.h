// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2014 The bxdec authors
// The options of brx1-decode, read without Qt: the program that decodes loads no library beyond
// the C++ runtime, so that it starts as fast as any small Unix tool. The rules and messages are
// those of QCommandLineParser, which the program used before: "--name value" or "--name=value",
// "-f" and compacted "-fv", "--" to end the options, "-" as a positional argument, and options
// after positional arguments too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brx1::cli {

struct CommandLineOption {
  std::vector<std::string> names;  // one letter for "-x", longer for "--name"
  std::string description;
  std::string valueName;  // empty: a switch without a value
  std::string defaultValue = {};
};

class CommandLineParser {
 public:
  void setApplicationDescription(std::string description) { description_ = std::move(description); }
  // -h, --help and --help-all; -v, --version. Returned for isSet().
  CommandLineOption addHelpOption();
  CommandLineOption addVersionOption();
  void addOption(const CommandLineOption& option) { options_.push_back(option); }
  void addPositionalArgument(std::string name, std::string description, std::string syntax);

  // Reads the arguments after the program's name (argv[0]). Returns false with errorText() set
  // when an option is unknown or lacks its value, or a switch is given one.
  bool parse(int argc, char** argv);
  const std::string& errorText() const { return error_; }
  std::string helpText() const;

  bool isSet(const CommandLineOption& option) const { return isSet(option.names.front()); }
  bool isSet(const std::string& name) const;
  // The last value given, else the default.
  std::string value(const CommandLineOption& option) const;
  // The arguments that are not options, as given (the bytes of argv: any file name works).
  const std::vector<std::string>& positionalArguments() const { return positional_; }

 private:
  const CommandLineOption* find(const std::string& name) const;

  std::string program_ = "brx1-decode";
  std::string description_;
  std::vector<CommandLineOption> options_;
  struct Positional {
    std::string name, description, syntax;
  };
  std::vector<Positional> positionalHelp_;
  // Options found, by their first name, each with its value ("" for a switch).
  std::vector<std::pair<std::string, std::string>> found_;
  std::vector<std::string> positional_;
  std::string error_;
};

}  // namespace brx1::cli
