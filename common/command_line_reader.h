// How both programs read their arguments, each by its own table of options.
// An argument that begins with '-' is a group of option letters ("-nq" is
// "-n -q"; "-" alone is an empty group); one that begins with "--" is a
// long option, a whole argument, with its value apart ("--charset NAME")
// or after '=' ("--charset=NAME"). "--" ends the options: every argument
// after it is a name ("-- -x.db"). "-h" (also as a letter of a group) and
// "--help" ask for the help, "--version" for the version; the first of
// them met ends the reading. Every other argument is a name.
//
// A mistake throws tab::Error with the usage message, three lines: what is
// wrong ("<program>: unknown option '--cvs'"), the usage line, and
// "Try '<program> --help'.". A letter may be repeated ("-nn"), a long
// option not.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_info.h"

namespace tab {

// What the usage message of a program is made of.
struct Usage {
  std::string_view program;  // "tabspill"
  std::string_view line;     // "usage: tabspill [-noqsw] file"
};

// Throws tab::Error with the usage message: "<program>: <mistake>", the
// usage line, "Try '<program> --help'.".
[[noreturn]] void usage_fail(const Usage& usage, const std::string& mistake);

// How a long option is written. Every member has an initializer, so that
// a table may leave out the last ones.
struct LongOptionSyntax {
  std::string_view name{};  // "--charset"
  // What its value names, as the help writes it ("NAME"); empty: it takes
  // no value.
  std::string_view value{};
  // Options of one group exclude each other (--csv and --json, of the
  // group "form"); empty: of none.
  std::string_view group{};
};

// Where the names of a command line may stand.
enum class NamePlace {
  kAfterOptions,  // the options come first; an option after a name is a mistake
  kAnywhere,      // options and names mixed in any order
};

struct ReadArguments {
  InfoRequest info = InfoRequest::kNone;  // --help, -h or --version met
  std::vector<std::string> names;         // in order
};

// Reads `args` (without the program name): hands every option letter to
// `letter`, which returns false for one it does not know, and the k-th
// long option of `long_options` with its value ("" for none) to
// `long_option`.
ReadArguments read_arguments(
    const Usage& usage, NamePlace names, std::span<const LongOptionSyntax> long_options,
    const std::function<bool(char)>& letter,
    const std::function<void(std::size_t, const std::string&)>& long_option,
    const std::vector<std::string>& args);

// An option letter and what it sets.
template <class Options>
struct OptionLetter {
  char letter;
  void (*apply)(Options& o);
};

// A long option and what it sets, from its value ("" for one without).
template <class Options>
struct LongOption {
  LongOptionSyntax syntax;
  void (*apply)(Options& o, const std::string& value);
};

// The options of a program: adding one is adding its line to a table.
template <class Options>
struct OptionTable {
  Usage usage;
  NamePlace names;
  std::span<const OptionLetter<Options>> letters;
  std::span<const LongOption<Options>> long_options;
};

// read_arguments by `table`, setting what the options given set in `o`.
template <class Options>
ReadArguments read_arguments(const OptionTable<Options>& table,
                             const std::vector<std::string>& args, Options& o) {
  std::vector<LongOptionSyntax> syntax;
  for (const LongOption<Options>& l : table.long_options) syntax.push_back(l.syntax);
  const auto letter = [&](char c) {
    for (const OptionLetter<Options>& l : table.letters) {
      if (l.letter == c) {
        l.apply(o);
        return true;
      }
    }
    return false;
  };
  const auto long_option = [&](std::size_t k, const std::string& value) {
    table.long_options[k].apply(o, value);
  };
  return read_arguments(table.usage, table.names, syntax, letter, long_option, args);
}

}  // namespace tab
