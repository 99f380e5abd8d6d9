#include "dumper/spill_run.h"
int main() { return tab::spill_placeholder(); }
