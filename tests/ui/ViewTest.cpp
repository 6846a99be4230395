#include <gtest/gtest.h>

#include "platform/ui/View.h"

TEST(ViewSmoke, Builds) { auto v = ui::makeView(cg::makeRect(0, 0, 10, 10)); EXPECT_EQ(v->bounds().size.width, 10); }
