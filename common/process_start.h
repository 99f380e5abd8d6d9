// What both programs do first, before they open any file or write a byte.
#pragma once

namespace tab {

// Reserves each of the descriptors 0, 1 and 2 that is closed by opening
// /dev/null on it: standard input write-only and standard output read-only,
// so that reading or writing a stream that was closed fails (EBADF) with
// its normal message; standard error write-only, so that a closed standard
// error only silences the messages. No file the program opens can then
// land on a standard descriptor.
//
// Ignores SIGXFSZ: a write past the file-size limit then fails with EFBIG
// and is reported like any other failed write, instead of killing the run
// without a word.
void prepare_process();

}  // namespace tab
