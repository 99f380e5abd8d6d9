// The category list of the new database: ";" + names separated by ";" +
// ";", with ";;" standing for no category.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tab {

class CategoryList {
 public:
  // The longest the list, with its first and last ";", may grow by new
  // names: a CATEGORY body of 255 characters and its zero byte.
  static constexpr std::size_t kMaxLength = 257;
  static constexpr std::size_t kMaxName = kMaxLength - 4;  // 253

  // Starts the list from an existing CATEGORY body: its text up to the
  // first zero byte. A list longer than the limit is kept as it is.
  void start_from_body(std::string_view body);
  // An empty list becomes ";;".
  void close_if_empty();

  // Adds the names of a category value: names run up to each ";", a ";"
  // at the very end adds no empty name, and a name already in the list
  // (case-sensitive) adds nothing. Throws "too many categories" when a
  // name is longer than 253 characters or would make the list too long,
  // for the caller to give its line (at_line).
  void add(std::string_view value);

  const std::string& text() const { return list_; }
  // The CATEGORY body: the list without its first and last character, then
  // a zero byte.
  std::string record_body() const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  std::string list_;
  // Names known to be in the list, so that a name met again is not looked
  // for in it; the empty name, which a first name added drops from the
  // list, is always looked for.
  std::unordered_set<std::string, NameHash, std::equal_to<>> known_;
};

}  // namespace tab
