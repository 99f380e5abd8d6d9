// What tabspill --info writes: the survey of a database
// (dumper/database_survey.h) as lines of a label and a value for a
// terminal, or as one JSON object for scripts.
#pragma once

#include <cstdint>

#include "common/output.h"
#include "dumper/database_survey.h"
#include "dumper/text_writer.h"
#include "format/charset.h"

namespace tab {

// `size` is the size of the file in bytes. One line per fact, the labels
// padded to one column:
//   kind, version, size, the records by kind under "records", categories
//   (each quoted as a dump writes a text, or "none"), fields, index
//   entries, free index entries, loadable ("yes" or "no"), then a
//   "refusal" line for each reason tabfill refuses the database and a
//   "damage" line for the damage that ended the stream.
void write_survey_table(const DatabaseSurvey& survey, std::uint64_t size, HighBytes high_bytes,
                        Output& out);

// One JSON object, one key a line, in this order:
//   kind (the byte), kind_name ("appointment book", "world time" or null),
//   version ("2.1"), size, records (an object with data, deleted_data,
//   note, fielddef, category, viewpoint, application, other,
//   deleted_other), categories (strings, converted from `charset` to
//   UTF-8), fields, index_entries, free_index_entries, loadable, refusal
//   (the first reason, or null), damage (its fatal message without
//   "tabspill: ", or null).
// A category name that holds a byte `charset` does not define throws
// tab::Error "tabspill: category <n>: byte 0x.. of its name is not a
// character of <set>: <database>" before anything is written.
void write_survey_json(const DatabaseSurvey& survey, std::uint64_t size, Charset& charset,
                       std::string_view database, Output& out);

}  // namespace tab
