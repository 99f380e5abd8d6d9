// One value of an input line as a reader hands it to the record builder:
// a text, which the builder reads by the native rules of its field (a
// flag, time or date in its native text form, or the text itself), or a
// flag, time or date that the reader has already read from its own form.
// A text form whose values are native texts hands texts only; a form with
// value forms of its own (CSV, JSON Lines) reads each flag, time and date
// once, where it finds it, and hands what it read.
//
// A reader keeps one value per column and fills it anew for every line:
// the text's buffer keeps its room from line to line, so that handing a
// value over allocates nothing once the buffers have grown. A reader that
// holds the decoded texts of a line itself hands views of them instead
// (set_text_view), valid until it reads the next line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "format/field.h"

namespace tab {

class InputValue {
 public:
  enum class Form : std::uint8_t { kText, kFlag, kTime, kDate };

  Form form() const { return form_; }
  // kText: the text, and whether the input held more of it than is kept.
  std::string_view text() const { return viewed_ ? viewed_text_ : std::string_view(text_); }
  bool cut_short() const { return cut_short_; }
  // kFlag: whether the flag or choice is set.
  bool flag() const { return flag_; }
  // kTime: minutes since midnight, or kNoTime.
  std::uint16_t time() const { return time_; }
  // kDate: the stored bytes, or three kNoDateByte for no date.
  const std::array<std::uint8_t, 3>& date() const { return date_; }

  // Makes the value an empty text, not cut short, and returns its buffer
  // to be filled.
  std::string& start_text() {
    form_ = Form::kText;
    cut_short_ = false;
    viewed_ = false;
    text_.clear();
    return text_;
  }
  void set_text(std::string_view text, bool cut_short) {
    start_text().assign(text);
    cut_short_ = cut_short;
  }
  // Makes the value the text `text`, whose bytes the reader keeps.
  void set_text_view(std::string_view text, bool cut_short) {
    form_ = Form::kText;
    cut_short_ = cut_short;
    viewed_ = true;
    viewed_text_ = text;
  }
  void mark_cut_short() { cut_short_ = true; }
  // Moves the text out, leaving an empty text.
  std::string take_text() {
    std::string text = viewed_ ? std::string(viewed_text_) : std::move(text_);
    start_text();
    return text;
  }

  void set_flag(bool set) {
    form_ = Form::kFlag;
    cut_short_ = false;
    flag_ = set;
  }
  void set_time(std::uint16_t minutes) {
    form_ = Form::kTime;
    cut_short_ = false;
    time_ = minutes;
  }
  void set_date(const std::array<std::uint8_t, 3>& stored) {
    form_ = Form::kDate;
    cut_short_ = false;
    date_ = stored;
  }

 private:
  Form form_ = Form::kText;
  bool cut_short_ = false;
  bool viewed_ = false;
  bool flag_ = false;
  std::uint16_t time_ = kNoTime;
  std::array<std::uint8_t, 3> date_{kNoDateByte, kNoDateByte, kNoDateByte};
  std::string text_;
  std::string_view viewed_text_;
};

}  // namespace tab
