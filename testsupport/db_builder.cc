/*
 * Assembles database bytes in memory, to be handed over as a string or written to disk. One field
 * list drives both sides: it becomes field definition records, and a DataBody built from the same
 * list uses the decoded definitions to place values in their slots and texts behind the fixed
 * part. DbBuilder starts with the file header and appends records in call order, its typed methods
 * all going through record(). Values are set by field index, so indexes must stay in step with the
 * list.
 */
#include "testsupport/db_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "format/bytes.h"
#include "format/error.h"

namespace tab::testsupport {

// The zero-filled entry comes first, so a short name ends in zeros. The replaced span is as long
// as the part of the name copied in, which keeps the entry at its fixed size: a name of 4 bytes
// replaces 4, one of 30 replaces 21.
std::string TestField::body() const {
  std::string b(kFieldDefSize, '\0');
  b[0] = static_cast<char>(type);
  put_u16(b.data() + 2, data_offset);
  b[4] = static_cast<char>(flags);
  put_u16(b.data() + 5, mask_or_choice);
  const std::size_t room = kFieldDefSize - kFieldNameOffset;
  b.replace(kFieldNameOffset, std::min(name.size(), room), name, 0, room);
  return b + extra;
}

// Each definition is encoded and parsed back, so a long name is cut here just as it is in the
// file.
std::vector<FieldDef> field_defs(const std::vector<TestField>& fields) {
  std::vector<FieldDef> defs;
  for (const TestField& f : fields) defs.push_back(f.def());
  return defs;
}

TestField text_field(std::string name, std::uint16_t offset, bool indirect) {
  return {2, offset, indirect ? kIndirectFlag : std::uint8_t{0}, 0, std::move(name), {}};
}
TestField category_field(std::string name, std::uint16_t offset) {
  return {kFieldCategory, offset, kIndirectFlag, 0, std::move(name), {}};
}
TestField time_field(std::string name, std::uint16_t offset) {
  return {kFieldTime, offset, 0, 0, std::move(name), {}};
}
TestField date_field(std::string name, std::uint16_t offset) {
  return {kFieldDate, offset, 0, 0, std::move(name), {}};
}
TestField flag_field(std::string name, std::uint16_t offset, std::uint16_t mask,
                     std::uint8_t type) {
  return {type, offset, 0, mask, std::move(name), {}};
}
TestField choice_field(std::string name, std::uint16_t offset, std::uint8_t value) {
  return {kFieldChoice, offset, 0, value, std::move(name), {}};
}
TestField note_field(std::string name, std::uint16_t offset) {
  return {kFieldNote, offset, 0, 0, std::move(name), {}};
}

DataBody::DataBody(const std::vector<TestField>& fields) {
  defs_ = field_defs(fields);
  // The last byte of the fixed part is a zero that serves as the shared empty text; text() points
  // empty values at it.
  empty_text_offset_ = tab::empty_text_offset(defs_);
  body_.assign(empty_text_offset_ + 1, '\0');
}

// Grows first, so the replaced span exists in full and the bytes after it do not move. A gap
// opened by a far offset is zero.
DataBody& DataBody::poke(std::size_t offset, std::string_view bytes) {
  if (body_.size() < offset + bytes.size()) body_.resize(offset + bytes.size(), '\0');
  body_.replace(offset, bytes.size(), bytes);
  return *this;
}

DataBody& DataBody::poke_u16(std::size_t offset, std::uint16_t v) {
  char b[2];
  put_u16(b, v);
  return poke(offset, std::string_view(b, 2));
}

// Writes the slot as an offset whatever the field's type or flags. The offset is taken before the
// append: in a body of 21 bytes the first text gets 21, and after "Ann" and its zero byte the next
// gets 25. Setting a field twice leaves the old text behind, unreferenced. A text must start below
// 65536 to fit the slot.
DataBody& DataBody::text(std::size_t field, std::string_view value) {
  std::uint16_t slot = defs_.at(field).data_offset();
  if (value.empty()) return poke_u16(slot, static_cast<std::uint16_t>(empty_text_offset_));
  poke_u16(slot, static_cast<std::uint16_t>(body_.size()));
  body_.append(value);
  body_.push_back('\0');
  return *this;
}

DataBody& DataBody::flag(std::size_t field, bool set) {
  tab::store_flag(defs_.at(field), body_, set);
  return *this;
}

DataBody& DataBody::choice(std::size_t field) {
  tab::store_choice(defs_.at(field), body_);
  return *this;
}

DataBody& DataBody::time(std::size_t field, std::uint16_t minutes) {
  tab::store_word(defs_.at(field), body_, minutes);
  return *this;
}

// Stored as three bytes, with month and day counted from zero and the year from 1900: 1915, 12, 10
// becomes 15, 11, 9. The year byte covers 1900 to 2155.
DataBody& DataBody::date(std::size_t field, int year, int month, int day) {
  tab::store_date(defs_.at(field), body_,
                  {static_cast<std::uint8_t>(year - 1900), static_cast<std::uint8_t>(month - 1),
                   static_cast<std::uint8_t>(day - 1)});
  return *this;
}

DataBody& DataBody::no_date(std::size_t field) {
  tab::store_date(defs_.at(field), body_, {kNoDateByte, kNoDateByte, kNoDateByte});
  return *this;
}

DataBody& DataBody::note(std::size_t field, std::uint16_t number) {
  tab::store_word(defs_.at(field), body_, number);
  return *this;
}

DbBuilder::DbBuilder(std::uint8_t kind) {
  file_.assign(kDatabaseHeaderSize, '\0');
  file_.replace(0, 4, kSignature);
  encode_record_header({0, 0, kDatabaseHeaderSize, 0}, file_.data() + kHeaderRecordOffset);
  file_[kVersionFirstOffset] = static_cast<char>(kVersionFirst);
  file_[kVersionSecondOffset] = static_cast<char>(kVersionSecond);
  file_[kKindOffset] = static_cast<char>(kind);
}

DbBuilder& DbBuilder::header_byte(std::size_t offset, std::uint8_t value) {
  file_.at(offset) = static_cast<char>(value);
  return *this;
}

// An override changes the length field alone; the body is still appended whole. By default "first"
// gets 5 + 6 = 11. The field has 16 bits, so the default holds for bodies up to 65529 bytes.
DbBuilder& DbBuilder::record(std::uint8_t type, std::uint16_t number, std::string_view body,
                             std::uint8_t status, std::optional<std::uint16_t> length) {
  RecordHeader h{type, status,
                 length.value_or(static_cast<std::uint16_t>(body.size() + kRecordHeaderSize)),
                 number};
  file_ += encode_record_header(h);
  file_.append(body);
  return *this;
}

DbBuilder& DbBuilder::field(const TestField& f, std::uint8_t status) {
  return record(kTypeFieldDef, 0, f.body(), status);
}

DbBuilder& DbBuilder::fields(const std::vector<TestField>& fs) {
  for (const auto& f : fs) field(f);
  return *this;
}

DbBuilder& DbBuilder::data(std::uint16_t number, std::string_view body, std::uint8_t status) {
  return record(kTypeData, number, body, status);
}

DbBuilder& DbBuilder::note(std::uint16_t number, std::string_view text, std::uint8_t status) {
  return record(kTypeNote, number, text, status);
}

// The zero byte counts in the length: "Work;Family;Friends" gives 19 + 1 + 6 = 26.
DbBuilder& DbBuilder::category(std::string_view names) {
  std::string body(names);
  body.push_back('\0');
  return record(kTypeCategory, 0, body);
}

DbBuilder& DbBuilder::viewpoint(std::string_view body) {
  return record(kTypeViewpoint, 0, body);
}

// Leaves the header's index fields and flag as they were, and adds no type first table;
// IndexedDbBuilder does both.
DbBuilder& DbBuilder::index(std::size_t entries) {
  return record(kTypeIndex, 0, std::string(entries * kIndexEntrySize, '\0'), kWrittenStatus);
}

DbBuilder& DbBuilder::raw(std::string_view bytes) {
  file_.append(bytes);
  return *this;
}

void DbBuilder::write(const std::string& path) const {
  write_file(path, file_);
}

void write_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Error(with_system_error("can't create " + path, errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, so the loop cannot spin without progress. errno is saved because
    // close() may overwrite it.
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      throw Error(with_system_error("can't write " + path, e));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result matters here, unlike in
  // read_file().
  if (::close(fd) != 0) throw Error(with_system_error("can't close " + path, errno));
}

std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(with_system_error("can't open " + path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      throw Error(with_system_error("can't read " + path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Slots are packed by size: the date at 16 takes three bytes, so the choices share byte 19 and the
// note follows at 20. The fields that store nothing keep offset 0, overlapping the flag word.
std::vector<TestField> every_type_fields() {
  return {
      flag_field("byte flag", 0, 0x0001, 0),
      flag_field("word flag", 0, 0x8000, 1),
      {3, 2, kIndirectFlag, 0, "t3", {}},
      {4, 4, kIndirectFlag, 0, "t4", {}},
      {5, 6, kIndirectFlag, 0, "t5", {}},
      {13, 8, kIndirectFlag, 0, "t13", {}},
      {15, 10, kIndirectFlag, 0, "t15", {}},
      category_field("cat", 12),
      time_field("time", 14),
      date_field("date", 16),
      choice_field("one", 19, 1),
      choice_field("two", 19, 2),
      note_field("note", 20),
      {11, 0, 0, 0, "t11", {}},
      {12, 0, 0, 0, "t12", {}},
      {14, 0, 0, 0, "t14", {}},
      {2, 0, kNoDataFlag, 0, "hidden", {}},
      {16, 0, 0, 0, "app16", {}},
  };
}

// Slots of the example database. Text slots hold 16-bit offsets (indirect);
// the flags share the word at 14; the choices share the byte at 16.
std::vector<TestField> example_fields() {
  return {
      text_field("&Name", 0),
      text_field("&Company", 2),
      text_field("&Phone", 4),
      category_field("C&ategory", 6),
      time_field("Call &time", 8),
      date_field("&Birthday", 10),
      flag_field("&Private", 14, 0x0001),
      flag_field("&Favourite", 14, 0x8000),
      choice_field("&Home", 16, 1),
      choice_field("&Work", 16, 2),
      note_field("&Note", 18),
  };
}

std::string example_database() {
  const auto fs = example_fields();
  // Indexes into fs, so the order must match example_fields(); a field inserted there needs a name
  // inserted here.
  enum {
    kName,
    kCompany,
    kPhone,
    kCategory,
    kTime,
    kBirthday,
    kPrivate,
    kFav,
    kHome,
    kWork,
    kNoteRef
  };
  DbBuilder db;
  db.fields(fs);
  // Not part of fs, so it has no index here and the data bodies are laid out without it.
  db.field({11, 0, kNoDataFlag, 0, "Separator", {}});
  db.category("Work;Family;Friends");
  db.viewpoint(std::string("\x01\x00\x05\x00\x02\x00", 6));
  db.note(0, "Met at the \"Harbour\" fair.\nLikes caf\xE9 au lait.");
  db.note(1, "Call before 10.");
  db.data(0, DataBody(fs)
                 .text(kName, "Ada Byron")
                 .text(kCompany, "Analytical Engines")
                 .text(kPhone, "+44 20 7946 0018")
                 .text(kCategory, "Work;Friends")
                 .time(kTime, 9 * 60 + 30)
                 .date(kBirthday, 1915, 12, 10)
                 .flag(kFav, true)
                 .choice(kWork)
                 .note(kNoteRef, 0)
                 .bytes());
  db.data(1, DataBody(fs)
                 .text(kName, "Grace Hopper")
                 .text(kCompany, "")
                 .text(kPhone, "555-0199")
                 .text(kCategory, "Family")
                 .no_time(kTime)
                 .date(kBirthday, 1906, 12, 9)
                 .flag(kPrivate, true)
                 .choice(kHome)
                 .note(kNoteRef, kNoNote)
                 .bytes());
  // Company, phone and category are not set, so their slots keep 0, whereas text() with an empty
  // value stores the empty text's offset.
  db.data(2,
          DataBody(fs)
              .text(kName, "Deleted Person")
              .no_time(kTime)
              .no_date(kBirthday)
              .note(kNoteRef, kNoNote)
              .bytes(),
          kDeletedFlag);
  db.record(20, 0, "app-specific");
  // The last letter of the name is a separate literal because "\xED" directly followed by "a"
  // would be read as one longer hex escape. Time 0 is midnight, a real value, unlike no_time().
  // Neither choice is set, so their byte stays 0.
  db.data(3, DataBody(fs)
                 .text(kName,
                       "Jos\xE9 \"Pepe\" Garc\xED"
                       "a")
                 .text(kCompany, "Back\\slash, Inc.")
                 .text(kPhone, "")
                 .text(kCategory, "")
                 .time(kTime, 0)
                 .no_date(kBirthday)
                 .note(kNoteRef, 1)
                 .bytes());
  return db.bytes();
}

std::vector<TestField> every_record_kind_fields() {
  return {text_field("Name", 0), category_field("Group", 2), note_field("Note", 4)};
}

std::string every_record_kind_database() {
  const auto fs = every_record_kind_fields();
  DbBuilder db;
  // Goes through record() to number the definitions 0, 1 and 2; field() would give each of them
  // number 0.
  for (std::uint16_t n = 0; n < fs.size(); ++n) db.record(kTypeFieldDef, n, fs[n].body());
  db.record(kTypeFieldDef, 3, text_field("Old", 6).body(), kDeletedFlag);
  // record() adds no zero byte, unlike category(), so the body brings its own, and the explicit
  // length keeps it.
  db.record(kTypeCategory, 1, std::string("Gone\0", 5), kDeletedFlag);
  db.category("Work;Caf\xE9;\x84rger");
  db.viewpoint();
  db.record(kTypeViewpoint, 1, std::string("\x00\x00\xFF\xFF", 4), kDeletedFlag);
  db.note(0, "first").note(1, "gone", kDeletedFlag).note(2, "third");
  db.data(0, DataBody(fs).text(0, "Ann").text(1, "Work").note(2, 0).bytes());
  db.data(1, DataBody(fs).text(0, "Deleted").text(1, "").note(2, kNoNote).bytes(), kDeletedFlag);
  // Number 4 leaves 2 and 3 without a record, and the body refers to note 2, the live one after
  // the deleted note 1.
  db.data(4, DataBody(fs).text(0, "Bo").text(1, "Caf\xE9").note(2, 2).bytes());
  db.record(3, 2, "other");
  db.record(12, 0, "deleted other", kDeletedFlag);
  db.record(20, 0, "application");
  db.index();
  // Follows the record that ends the stream, so a reader that stops at the index does not see this
  // note.
  db.note(9, "past the index");
  return db.bytes();
}

}  // namespace tab::testsupport
