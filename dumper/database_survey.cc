/*
 * Walks the record stream of a database once and gathers what a listing or a report needs. The
 * header comes first, since it sets up the stream and has a record of its own to judge and count.
 * Each whole record is then counted, checked for its type and passed to record_keeping, which
 * decides whether it takes an index entry. What depends on the full walk, the category names and
 * the rule on field definitions, is settled after the loop.
 */
#include "dumper/database_survey.h"

#include <optional>

#include "dumper/database_header.h"
#include "dumper/messages.h"
#include "dumper/record_stream.h"
#include "format/acceptance.h"
#include "format/record_keeping.h"

namespace tab {

namespace {

// The names of a CATEGORY body: up to its first zero byte, separated by ';'.
std::vector<std::string> category_names(std::string_view body) {
  const std::string_view list = body.substr(0, body.find('\0'));
  std::vector<std::string> names;
  std::size_t start = 0;
  // With "a;;b" the starts are 0, 2 and 3: the middle name is empty and skipped, and start 5 ends
  // the loop. An empty list runs once and adds nothing.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) names.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The sentence of a refused record type, with the place of the record.
std::string type_refusal(DatabaseRefusal refusal, const RecordHeader& h, std::string_view where) {
  return std::string(refusal_sentence(refusal)) + " (type " + std::to_string(h.type) + " " +
         std::string(where) + ")";
}

}  // namespace

void RecordCounts::add(const RecordHeader& h) {
  // DATA goes first because its deleted records have a count of their own.
  if (h.type == kTypeData) {
    ++(h.deleted() ? deleted_data : data);
    return;
  }
  if (h.deleted()) {
    ++deleted_other;
    return;
  }
  switch (h.type) {
    case kTypeNote:
      ++note;
      return;
    case kTypeFieldDef:
      ++fielddef;
      return;
    case kTypeCategory:
      ++category;
      return;
    case kTypeViewpoint:
      ++viewpoint;
      return;
    default:
      ++(h.type > kLastKnownType ? application : other);
  }
}

DatabaseSurvey survey_database(ByteFile& db) {
  DatabaseSurvey s;
  s.header = read_database_header(db);
  if (const std::optional<DatabaseRefusal> kind = kind_refusal(s.header)) {
    s.database_refusals.emplace_back(refusal_sentence(*kind));
  }
  // Only the first record of a type above 31 is named, the header's own
  // record being the first.
  bool type_refused = false;
  const RecordHeader own = s.header.own_record();
  if (const std::optional<DatabaseRefusal> type = record_refusal(own)) {
    s.database_refusals.push_back(type_refusal(*type, own, "of the database header"));
    type_refused = true;
  } else {
    s.index_entries.add(own);
  }
  BufferedReader reader(db);
  RecordStream stream(reader, s.header);
  std::string category_list;
  while (stream.next() && stream.whole()) {
    const RecordHeader& h = stream.header();
    s.records.add(h);
    // Collected before the type check, so that the order of the fields is that of the stream.
    if (h.type == kTypeFieldDef) s.fields.push_back(FieldDef::from_body(stream.body()));
    if (const std::optional<DatabaseRefusal> type = record_refusal(h)) {
      if (!type_refused) {
        s.database_refusals.push_back(
            type_refusal(*type, h, "at offset " + std::to_string(stream.offset())));
      }
      type_refused = true;
      continue;
    }
    switch (record_keeping(h, LoadMode::kAppend)) {
      case Keeping::kCopied:
      case Keeping::kEmptied:
        s.index_entries.add(h);
        break;
      case Keeping::kCategoryList:
        // Each later list replaces the one before. No index entry is added here, because the one
        // for the list is added once after the walk.
        category_list.assign(stream.body());
        break;
      case Keeping::kLeftOut:
        break;
    }
  }
  s.damage = stream.damage();
  s.categories = category_names(category_list);
  s.index_entries.add({kTypeCategory, kWrittenStatus, 0, kCategoryRecordNumber});
  // After damage the number of definitions read may be too small to judge.
  if (s.damage.empty()) {
    if (const std::optional<DatabaseRefusal> none = definitions_refusal(s.fields.size())) {
      s.database_refusals.emplace_back(refusal_sentence(*none));
    }
  }
  return s;
}

long free_index_entries(const DatabaseSurvey& survey) {
  // Both sides are made signed before the subtraction, so that too many entries give a negative
  // number instead of wrapping around.
  return static_cast<long>(kMaxIndexEntries) - static_cast<long>(survey.index_entries.total());
}

}  // namespace tab
