#include "dumper/json_writer.h"

#include "common/byte_scan.h"

namespace tab {

namespace {

// Hands the pieces of `text` as a JSON string, quotes included, to
// put(std::string_view): the runs between the bytes that need an escape
// whole, each escape as one piece.
template <typename Put>
void put_json_string(std::string_view text, Put put) {
  static constexpr char kHex[] = "0123456789abcdef";
  put("\"");
  for (std::size_t j; (j = find_control_or(text, '"', '\\')) != text.size();) {
    const char b = text[j];
    put(text.substr(0, j));
    text.remove_prefix(j + 1);
    if (static_cast<unsigned char>(b) < 0x20) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      put(std::string_view(escape, sizeof escape));
    } else {
      const char escape[] = {'\\', b};
      put(std::string_view(escape, sizeof escape));
    }
  }
  put(text);
  put("\"");
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  put_json_string(text, [&](std::string_view piece) { out.append(piece); });
}

void JsonWriter::start(const std::vector<FieldDef>& fields) {
  values_.start(fields);
  members_.clear();
  const std::vector<std::string> keys = values_.keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string m = i > 0 ? "," : "";
    append_json_string(m, keys[i]);
    m.push_back(':');
    members_.push_back(std::move(m));
  }
}

void JsonWriter::string(std::string_view text) {
  out_.write(members_[next_++]);
  put_json_string(text, [&](std::string_view piece) { out_.write(piece); });
}

}  // namespace tab
