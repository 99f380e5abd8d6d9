// What both programs do first, before they open any file or write a byte.
#pragma once

namespace tab {

// Reserves each of the descriptors 0, 1 and 2 that is closed by opening
// /dev/null on it for the other direction (standard input write-only,
// standard output and error read-only). No file the program opens can then
// land on a standard descriptor, and reading or writing a stream that was
// closed fails (EBADF) with its normal message; a closed standard error
// silences the messages.
//
// Ignores SIGXFSZ: a write past the file-size limit then fails with EFBIG
// and is reported like any other failed write, instead of killing the run
// without a word.
void prepare_process();

}  // namespace tab
