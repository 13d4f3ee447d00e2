#pragma once
// The real command-line tools for the tests, and a test's skip when one is missing.
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

// Skips the test when a tool it needs is not installed.
#define QUORVANE_REQUIRE_TOOL(name)                                                                          \
    do {                                                                                                     \
        if (!test_support::HaveTool(name))                                                                   \
            GTEST_SKIP() << name << " is not installed";                                                     \
    } while (0)
