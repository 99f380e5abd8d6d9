/*
 * Keeps the names in one string with a separator on both sides of each, so a single substring
 * search matches whole names only; start_from_body or close_if_empty must run before add, which
 * appends after an existing last separator.
 */
#include "loader/records/category_list.h"

#include "format/error.h"
#include "format/value_text.h"

namespace tab {

void CategoryList::start_from_body(std::string_view body) {
  std::string_view text = body.substr(0, body.find('\0'));
  known_.clear();
  list_.assign(1, kCategorySeparator);
  list_.append(text);
  list_.push_back(kCategorySeparator);
}

void CategoryList::close_if_empty() {
  if (list_.empty()) list_ = ";;";
}

void CategoryList::add(std::string_view value) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::size_t end = value.find(kCategorySeparator, pos);
    std::string_view name =
        value.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (name.size() > kMaxName) throw Error("too many categories");
    if (known_.find(name) != known_.end()) {
      if (end == std::string_view::npos) break;
      pos = end + 1;
      continue;
    }
    std::string pattern(1, kCategorySeparator);
    pattern.append(name);
    pattern.push_back(kCategorySeparator);
    if (list_.find(pattern) == std::string::npos) {
      // The joined list shares one separator, so its new length is the sum less 1: 250 characters
      // and ";abcdef;" (8) make 257, which still passes.
      if (pattern.size() + list_.size() - 2 > kMaxLength - 1) throw Error("too many categories");
      if (list_ == ";;") {
        list_ = pattern;
      } else {
        list_.append(pattern, 1);
      }
    }
    if (!name.empty()) known_.emplace(name);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

std::string CategoryList::record_body() const {
  // Below two characters there is no outer pair to strip and size() - 2 would wrap around, so the
  // body is just the zero byte.
  std::string body = list_.size() >= 2 ? list_.substr(1, list_.size() - 2) : std::string();
  body.push_back('\0');
  return body;
}

}  // namespace tab
