/*
 * Declares one function that takes no arguments and returns an int.
 */
#pragma once
namespace tab {
int fill_placeholder();
}
