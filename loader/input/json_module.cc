// The JSON parser module (libtabjson.so): simdjson's DOM parser behind the
// C interface of json_module_api.h. Everything here stays inside the
// module: its C++ objects, its allocations and its exceptions, which each
// function catches and turns into a status.
#include <simdjson.h>

#include <new>
#include <vector>

#include "loader/input/json_module_api.h"

static_assert(TAB_JSON_PADDING >= simdjson::SIMDJSON_PADDING);

struct tab_json_parser {
  simdjson::dom::parser parser;
  std::vector<tab_json_member> members;  // of the object parsed last
};

namespace {

tab_json_kind kind_of(simdjson::dom::element value) {
  using T = simdjson::dom::element_type;
  switch (value.type()) {
    case T::ARRAY:
      return TAB_JSON_ARRAY;
    case T::OBJECT:
      return TAB_JSON_OBJECT;
    case T::INT64:
    case T::UINT64:
    case T::DOUBLE:
      return TAB_JSON_NUMBER;
    case T::STRING:
      return TAB_JSON_STRING;
    case T::BOOL:
      return value.get_bool().value_unsafe() ? TAB_JSON_TRUE : TAB_JSON_FALSE;
    case T::NULL_VALUE:
      break;
  }
  return TAB_JSON_NULL;
}

tab_json_parser* create() noexcept {
  try {
    return new tab_json_parser;
  } catch (...) {
    return nullptr;
  }
}

void destroy(tab_json_parser* parser) noexcept {
  delete parser;
}

int parse_object(tab_json_parser* p, const char* text, std::size_t length,
                 tab_json_object* object) noexcept {
  *object = tab_json_object{nullptr, 0, nullptr};
  try {
    simdjson::dom::element doc;
    if (const simdjson::error_code error = p->parser.parse(text, length, false).get(doc)) {
      object->message = simdjson::error_message(error);
      return error == simdjson::UTF8_ERROR ? TAB_JSON_INVALID_UTF8 : TAB_JSON_INVALID;
    }
    simdjson::dom::object members;
    if (doc.get_object().get(members)) return TAB_JSON_NOT_OBJECT;
    p->members.resize(members.size());
    std::size_t count = 0;
    for (auto [key, value] : members) {
      // The object's size saturates; a larger one grows the list.
      if (count == p->members.size()) p->members.resize(count + 1);
      tab_json_member& m = p->members[count++];
      m.key = key.data();
      m.key_length = key.size();
      m.kind = kind_of(value);
      m.value = nullptr;
      m.value_length = 0;
      if (m.kind == TAB_JSON_STRING) {
        const std::string_view s = value.get_string().value_unsafe();
        m.value = s.data();
        m.value_length = s.size();
      }
    }
    object->members = p->members.data();
    object->count = count;
    return TAB_JSON_OK;
  } catch (...) {
    // Only the member list allocates outside the parser, which reports
    // its own allocations as errors.
    return TAB_JSON_NO_MEMORY;
  }
}

const char* error_message(tab_json_error error) noexcept {
  switch (error) {
    case TAB_JSON_TAPE_ERROR:
      return simdjson::error_message(simdjson::TAPE_ERROR);
    case TAB_JSON_INCOMPLETE_ARRAY_OR_OBJECT:
      return simdjson::error_message(simdjson::INCOMPLETE_ARRAY_OR_OBJECT);
    case TAB_JSON_TRAILING_CONTENT:
      return simdjson::error_message(simdjson::TRAILING_CONTENT);
  }
  return simdjson::error_message(simdjson::UNEXPECTED_ERROR);
}

constexpr tab_json_module kModule{TAB_JSON_MODULE_ABI, create, destroy, parse_object,
                                  error_message};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tab_json_module* tab_json_module_table() {
  return &kModule;
}
