#include <gtest/gtest.h>

#include "format/bytes.h"

TEST(Bytes, Placeholder) { EXPECT_EQ(tab::get_u16("\x01\x02"), 0x0201); }
