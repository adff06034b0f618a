#include <gtest/gtest.h>
#include "platform/pstring.h"
TEST(PString, AppendsUpToItsCapacity) {
  PString s = PString::Repeat('a', 250);
  s += PString("0123456789");
  EXPECT_EQ(s.Length(), 255);
  EXPECT_EQ(s.At(255), '4');
}
