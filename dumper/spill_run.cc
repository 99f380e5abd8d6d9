#include "dumper/spill_run.h"
namespace tab {
int spill_placeholder() { return 0; }
}
