/*
 * Defines a function that takes no arguments and returns 0.
 */
#include "loader/fill_run.h"
namespace tab {
int fill_placeholder() { return 0; }
}
