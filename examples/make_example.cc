// Writes the bundled example database: make_example <path>
#include <cstdio>
#include <exception>

#include "testsupport/db_builder.h"

// Builds the database, then writes it to the given path; a wrong argument count or a
// std::exception ends with exit status 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_example <database file>\n", stderr);
    return 1;
  }
  try {
    tab::testsupport::write_file(argv[1], tab::testsupport::example_database());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_example: %s\n", e.what());
    return 1;
  }
  return 0;
}
