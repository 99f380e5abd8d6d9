/* The boundary between tabfill and its JSON parser module, a shared object
 * (libtabjson.so) that tabfill loads with dlopen only for a run that reads
 * JSON, so that the program itself links no shared C++ runtime. The module
 * links the shared JSON parser library and with it the shared C++ runtime,
 * while tabfill carries its own static copy: two C++ runtimes live in one
 * process. So nothing but C crosses this boundary: plain structs, enums,
 * function pointers and pointers to bytes. No C++ object, exception or
 * allocation goes across; memory is freed on the side that allocated it.
 *
 * One call parses one JSON value, which must be an object, and lists its
 * members in the module's own array, valid up to the next call on the same
 * parser. The module exports one symbol, tab_json_module_table, which
 * returns the table of its functions. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface; a module of another version is refused. */
#define TAB_JSON_MODULE_ABI 1
/* The name of the one symbol the module exports. */
#define TAB_JSON_MODULE_SYMBOL "tab_json_module_table"
/* Readable bytes that must follow the text given to parse_object (their
 * values do not matter): the parser reads past the text in blocks. */
#define TAB_JSON_PADDING 64

/* The type of a member's value. */
enum tab_json_kind {
  TAB_JSON_STRING,
  TAB_JSON_NUMBER,
  TAB_JSON_TRUE,
  TAB_JSON_FALSE,
  TAB_JSON_NULL,
  TAB_JSON_ARRAY,
  TAB_JSON_OBJECT
};

/* One member of a parsed object, in the order of the text. key and, for a
 * string, value are the unescaped UTF-8 bytes (not NUL-terminated), in the
 * parser's memory; value is null for any other kind (a number's text is
 * found in the object's text by where the member stands). */
struct tab_json_member {
  const char* key;
  size_t key_length;
  const char* value;
  size_t value_length;
  enum tab_json_kind kind;
};

/* What parse_object found. */
enum tab_json_status {
  TAB_JSON_OK,           /* members and count hold the object */
  TAB_JSON_NOT_OBJECT,   /* valid JSON, but not an object */
  TAB_JSON_INVALID,      /* not valid JSON: message says why */
  TAB_JSON_INVALID_UTF8, /* bytes that are not UTF-8: message says so */
  TAB_JSON_NO_MEMORY     /* the module ran out of memory */
};

struct tab_json_object {
  const struct tab_json_member* members;
  size_t count;
  /* For TAB_JSON_INVALID and TAB_JSON_INVALID_UTF8: the parser's message,
   * a NUL-terminated string that lives as long as the module is loaded. */
  const char* message;
};

/* The parser's errors that the reader names itself, where it refuses the
 * array around the objects before any parse. */
enum tab_json_error {
  TAB_JSON_TAPE_ERROR, /* a comma or bracket out of place */
  TAB_JSON_INCOMPLETE_ARRAY_OR_OBJECT,
  TAB_JSON_TRAILING_CONTENT
};

struct tab_json_parser; /* opaque, made and freed by the module */

struct tab_json_module {
  int abi; /* TAB_JSON_MODULE_ABI */
  /* A new parser; null where memory ran out. */
  struct tab_json_parser* (*create)(void);
  void (*destroy)(struct tab_json_parser* parser);
  /* Parses text[0, length), followed by TAB_JSON_PADDING readable bytes,
   * into *object; returns a tab_json_status. Never throws. */
  int (*parse_object)(struct tab_json_parser* parser, const char* text, size_t length,
                      struct tab_json_object* object);
  /* The parser's message for an error, as parse_object would give it. */
  const char* (*error_message)(enum tab_json_error error);
};

/* The exported symbol TAB_JSON_MODULE_SYMBOL. */
const struct tab_json_module* tab_json_module_table(void);
typedef const struct tab_json_module* tab_json_module_entry(void);

#ifdef __cplusplus
}
#endif
