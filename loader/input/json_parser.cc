#include "loader/input/json_parser.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "format/error.h"
#include "loader/run/messages.h"

namespace tab {

namespace {

// The program's own file, with every symbolic link resolved.
std::string own_file() {
  std::vector<char> name(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", name.data(), name.size());
    if (n < 0) {
      loader_fail_errno(0, "can't load the JSON parser module: can't read /proc/self/exe", errno);
    }
    if (static_cast<std::size_t>(n) < name.size()) return std::string(name.data(), n);
    name.resize(name.size() * 2);
  }
}

[[noreturn]] void refuse(const std::string& file, std::string_view why) {
  loader_fail(0, "can't load the JSON parser module " + file + ": " + std::string(why));
}

// The module's file for the program whose own file is `program`.
std::string module_path(std::string_view program) {
  std::string_view folder = program.substr(0, program.rfind('/') + 1);
  std::string_view relative = TAB_JSON_MODULE_PATH;
  // Each leading "../" takes one folder off; the program's path has no
  // symbolic links, so that is where ".." leads.
  while (relative.starts_with("../") && folder.size() > 1) {
    folder.remove_suffix(1);
    folder = folder.substr(0, folder.rfind('/') + 1);
    relative.remove_prefix(3);
  }
  return std::string(folder).append(relative);
}

}  // namespace

void JsonParser::Unload::operator()(void* library) const {
  ::dlclose(library);
}

JsonParser::JsonParser() {
  const std::string file = module_path(own_file());
  // Bound whole at once (a symbol missing fails here, not in the middle
  // of a load), its symbols kept to itself, and never unmapped: the
  // closing handle only counts down, so that nothing the module's runtime
  // registered with the process (its C++ runtime's exit handlers, a
  // fuzzer's coverage counters) ever points into unmapped memory.
  library_.reset(::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!library_) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) refuse(file, std::strerror(errno));
    // dlerror names the file first where the failure is its own.
    std::string_view why = ::dlerror();
    if (why.starts_with(file + ": ")) why.remove_prefix(file.size() + 2);
    refuse(file, why);
  }
  auto* entry =
      reinterpret_cast<tab_json_module_entry*>(::dlsym(library_.get(), TAB_JSON_MODULE_SYMBOL));
  if (entry != nullptr) module_ = entry();
  if (module_ == nullptr || module_->abi != TAB_JSON_MODULE_ABI) {
    refuse(file, "not a JSON parser module of this tabfill");
  }
  parser_ = std::unique_ptr<tab_json_parser, Destroy>(module_->create(), Destroy{module_});
  if (!parser_) throw std::bad_alloc();
}

JsonParser::Object JsonParser::parse(const char* text, std::size_t length) {
  tab_json_object object;
  const auto status =
      static_cast<tab_json_status>(module_->parse_object(parser_.get(), text, length, &object));
  if (status == TAB_JSON_NO_MEMORY) throw std::bad_alloc();
  Object parsed{status, {}, {}};
  if (status == TAB_JSON_OK) parsed.members = {object.members, object.count};
  if (object.message != nullptr) parsed.message = object.message;
  return parsed;
}

std::string_view JsonParser::error_message(tab_json_error error) const {
  return module_->error_message(error);
}

}  // namespace tab
