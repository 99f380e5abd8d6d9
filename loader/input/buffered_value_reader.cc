/*
 * Builds the message from the error the buffer keeps, not from errno.
 */
#include "loader/input/buffered_value_reader.h"

#include "loader/run/messages.h"

namespace tab {

void BufferedValueReader::read_failed() {
  loader_fail_errno(line_, "can't read " + label_, in_.error());
}

}  // namespace tab
