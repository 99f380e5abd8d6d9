#pragma once
namespace tab {
int spill_placeholder();
}
