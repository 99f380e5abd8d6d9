// What every reader of the loader's text forms has in common: the input
// read through one buffer, and a read error that ends the run with
// "tabfill(<line>): can't read <label>: <system error>".
#pragma once

#include <string>

#include "common/byte_source.h"
#include "loader/input/value_reader.h"

namespace tab {

class BufferedValueReader : public ValueReader {
 protected:
  // `label` names the input in read error messages.
  BufferedValueReader(ByteSource& source, std::string label)
      : in_(source), label_(std::move(label)) {}

  // The next byte of the input, or InputBuffer::kEnd at its end; a read
  // error is fatal.
  int next() {
    int c = in_.get();
    if (c == InputBuffer::kEnd && in_.error() != 0) read_failed();
    return c;
  }
  // Throws the read error message at the line counter.
  [[noreturn]] void read_failed();

  InputBuffer in_;
  std::string label_;
};

}  // namespace tab
