#include "loader/fill_run.h"
int main() { return tab::fill_placeholder(); }
