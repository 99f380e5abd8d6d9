#include "dumper/json_writer.h"

namespace tab {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t j = 0; j < text.size(); ++j) {
    const auto b = static_cast<unsigned char>(text[j]);
    if (b >= 0x20 && b != '"' && b != '\\') continue;
    out.append(text.substr(run, j - run));
    if (b < 0x20) {
      out.append("\\u00");
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
    }
    run = j + 1;
  }
  out.append(text.substr(run));
  out.push_back('"');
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
  scratch_.clear();
  append_json_string(scratch_, text);
  member(scratch_);
}

}  // namespace tab
