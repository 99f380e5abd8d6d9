// tabfill's side of the JSON parser module (json_module_api.h): finds the
// module at its one place, loads it, and parses objects through it. The
// module is looked for only at TAB_JSON_MODULE_PATH (fixed at build time,
// relative to the folder of the program's own file as /proc/self/exe
// names it), never through the environment, the working directory or the
// dynamic loader's search. The installed tree and the build tree lay it
// out alike: bin/tabfill and lib/<multiarch>/tabtools/libtabjson.so, and
// in the build tree the folders of the programs, the tests and the fuzz
// targets and lib/<multiarch>/tabtools beside them.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "loader/input/json_module_api.h"

namespace tab {

class JsonParser {
 public:
  // Loads the module; where it is missing, cannot be loaded or is no
  // module of this interface, refuses with "can't load the JSON parser
  // module <file>: <why>" (line 0).
  JsonParser();

  struct Object {
    tab_json_status status;
    // For TAB_JSON_OK, in the order of the text; valid up to the next parse.
    std::span<const tab_json_member> members;
    // For TAB_JSON_INVALID and TAB_JSON_INVALID_UTF8.
    std::string_view message;
  };
  // Parses text[0, length), which TAB_JSON_PADDING readable bytes follow.
  // Throws std::bad_alloc where the module ran out of memory.
  Object parse(const char* text, std::size_t length);
  // The parser's message for an error the reader tells itself.
  std::string_view error_message(tab_json_error error) const;

 private:
  struct Unload {
    void operator()(void* library) const;
  };
  struct Destroy {
    const tab_json_module* module;
    void operator()(tab_json_parser* parser) const { module->destroy(parser); }
  };
  // In this order, so that the parser goes before the module.
  std::unique_ptr<void, Unload> library_;
  const tab_json_module* module_ = nullptr;
  std::unique_ptr<tab_json_parser, Destroy> parser_;
};

}  // namespace tab
