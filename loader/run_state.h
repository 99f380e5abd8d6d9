// The state of one tabfill run, shared by its phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/field.h"
#include "format/layout.h"
#include "format/program_info.h"
#include "loader/byte_source.h"
#include "loader/category_list.h"
#include "loader/database_writer.h"
#include "loader/fd.h"
#include "loader/line_reader.h"

namespace tab {

struct LoaderOptions {
  bool append = false;
  bool keep_backup = true;
  std::string database;
  std::string input;  // empty: standard input
  bool has_input = false;
  // --help or --version met among the arguments: print it, load nothing.
  InfoRequest info = InfoRequest::kNone;
};

struct LoaderRun {
  LoaderOptions options;
  std::string new_name;
  std::string backup_name;

  // The database, open and exclusively locked for the whole run.
  Fd database;
  std::unique_ptr<FdSource> database_source;
  std::unique_ptr<InputBuffer> database_in;
  std::uint64_t database_offset = 0;  // bytes read from the database

  DatabaseWriter writer;  // the new file

  std::vector<FieldDef> fields;
  std::size_t fixed_end = 0;  // E
  CategoryList categories;
  std::uint32_t next_note = 0;
  std::uint32_t next_data = 0;

  Fd input;
  std::unique_ptr<ByteSource> input_source;
  std::unique_ptr<LineReader> reader;
  std::vector<std::size_t> columns;

  std::vector<std::string> warnings;

  long line() const { return reader ? reader->line_counter() : 0; }
};

}  // namespace tab
