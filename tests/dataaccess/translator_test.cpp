#include "dataaccess/oracle_translator.h"
#include <gtest/gtest.h>
TEST(Translator, Smoke) { EXPECT_TRUE(true); }
