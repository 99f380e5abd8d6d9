/*
 * Walks a command line once from left to right, handing option letters and long options to the
 * caller's callbacks as they are met and collecting the other arguments as names. Mistakes end the
 * walk through usage_fail, which throws; a request for information ends it early with what was
 * read so far. Callbacks made before either have already taken effect.
 */
#include "common/command_line_reader.h"

#include <optional>

#include "format/error.h"

namespace tab {

// Does not return: callers go on as if the mistake were excluded, as long_argument does when it
// dereferences the index from find().
void usage_fail(const Usage& usage, const std::string& mistake) {
  throw Error(std::vector<std::string>{std::string(usage.program) + ": " + mistake,
                                       std::string(usage.line),
                                       "Try '" + std::string(usage.program) + " --help'."});
}

namespace {

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The name of the long option `arg`: all of it before a '='.
std::string_view long_option_name(std::string_view arg) {
  // Without a '=' find gives npos and substr returns the whole argument. "--x=a=b" gives "--x", as
  // only the first '=' counts.
  return arg.substr(0, arg.find('='));
}

// One walk over the arguments; see read_arguments.
class ArgumentWalk {
 public:
  // Callbacks, usage and arguments are held by reference and must outlive the walk; read_arguments
  // uses it within one expression.
  ArgumentWalk(const Usage& usage, NamePlace names, std::span<const LongOptionSyntax> long_options,
               const std::function<bool(char)>& letter,
               const std::function<void(std::size_t, const std::string&)>& long_option,
               const std::vector<std::string>& args)
      : usage_(usage),
        names_(names),
        long_options_(long_options),
        letter_(letter),
        long_option_(long_option),
        args_(args),
        given_(long_options.size(), false) {}

  ReadArguments read() {
    ReadArguments read;
    bool options_ended = false;
    for (; i_ < args_.size(); ++i_) {
      const std::string& arg = args_[i_];
      if (options_ended || arg.empty() || arg[0] != '-') {
        read.names.push_back(arg);
        continue;
      }
      // Tested before "--" is recognised, so under kAfterOptions even a "--" after a name is
      // refused.
      if (names_ == NamePlace::kAfterOptions && !read.names.empty()) {
        usage_fail(usage_, "options come before the database: " + quoted(arg));
      }
      if (arg == "--") {
        options_ended = true;
      } else if (InfoRequest r = info_request(arg); r != InfoRequest::kNone) {
        // Returns at once: later arguments are neither read nor checked.
        read.info = r;
        return read;
      } else if (arg.starts_with("--")) {
        long_argument(arg);
      } else if (letters(arg)) {
        read.info = InfoRequest::kHelp;
        return read;
      }
    }
    return read;
  }

 private:
  std::optional<std::size_t> find(std::string_view name) const {
    for (std::size_t k = 0; k < long_options_.size(); ++k) {
      if (long_options_[k].name == name) return k;
    }
    return std::nullopt;
  }

  // Reads the long option `arg` (args_[i_]), moving i_ past a value given
  // apart.
  void long_argument(const std::string& arg) {
    const std::string name(long_option_name(arg));
    const std::optional<std::size_t> k = find(name);
    if (!k) {
      // read() has already answered the bare form, so a name that matches here came with "=value".
      if (info_request(name) != InfoRequest::kNone) usage_fail(usage_, name + " takes no value");
      usage_fail(usage_, "unknown option " + quoted(arg));
    }
    const LongOptionSyntax& option = long_options_[*k];
    if (given_[*k]) usage_fail(usage_, name + " given twice");
    for (std::size_t j = 0; j < long_options_.size(); ++j) {
      // Options conflict when they share a non-empty group; an empty group conflicts with nothing.
      if (given_[j] && !option.group.empty() && long_options_[j].group == option.group) {
        usage_fail(usage_, name + " does not go with " + std::string(long_options_[j].name));
      }
    }
    given_[*k] = true;
    const bool attached = name.size() < arg.size();
    if (option.value.empty()) {
      if (attached) usage_fail(usage_, name + " takes no value");
      return long_option_(*k, "");
    }
    std::string value;
    if (attached) {
      value = arg.substr(name.size() + 1);
    } else if (i_ + 1 < args_.size()) {
      // Moving i_ keeps read() from seeing the value as an argument of its own. The value is taken
      // even when it starts with '-'.
      value = args_[++i_];
    }
    // Covers both "--x=" and an option that is the last argument; "--x=" does not fall back to the
    // next argument.
    if (value.empty()) {
      usage_fail(usage_, name + " needs a value (" + name + " " + std::string(option.value) + ")");
    }
    long_option_(*k, value);
  }

  // Hands on the letters of the group `arg`; true when one of them is 'h'.
  // A group is read whole: an unknown letter is a mistake also after 'h'.
  bool letters(const std::string& arg) {
    for (char c : std::string_view(arg).substr(1)) {
      // 'h' is never passed to letter_. Letters ahead of an unknown one have already been handed
      // on when the mistake is raised.
      if (c == 'h' || letter_(c)) continue;
      // "-csv" for "--csv"
      const std::string dashed = "-" + arg;
      const std::string_view name = long_option_name(dashed);
      if (find(name) || info_request(name) != InfoRequest::kNone) {
        usage_fail(usage_, "unknown option " + quoted(arg) + " (did you mean " + dashed + "?)");
      }
      usage_fail(usage_, "unknown option " + quoted(std::string{'-', c}));
    }
    // The search starts at 1, past the dash.
    return arg.find('h', 1) != std::string::npos;
  }

  const Usage& usage_;
  const NamePlace names_;
  const std::span<const LongOptionSyntax> long_options_;
  const std::function<bool(char)>& letter_;
  const std::function<void(std::size_t, const std::string&)>& long_option_;
  const std::vector<std::string>& args_;
  std::vector<bool> given_;  // by the index of long_options_
  // Shared by read() and long_argument(), which advances it past a separate value.
  std::size_t i_ = 0;
};

}  // namespace

ReadArguments read_arguments(
    const Usage& usage, NamePlace names, std::span<const LongOptionSyntax> long_options,
    const std::function<bool(char)>& letter,
    const std::function<void(std::size_t, const std::string&)>& long_option,
    const std::vector<std::string>& args) {
  return ArgumentWalk(usage, names, long_options, letter, long_option, args).read();
}

}  // namespace tab
