/*
 * Checks how ErrorObject keeps an error and a warning side by side, formats them, passes them to
 * another object and clears them. The flag tells whether an error was set, and GetErrorText puts a
 * stock sentence in place of an empty text.
 */
#include "foundation/ErrorObject.h"

#include <gtest/gtest.h>

TEST(ErrorObject, FreshAndEmptyErrors) {
    ErrorObject e;
    EXPECT_EQ(e.GetErrorText(), L"Unknown error.");
    EXPECT_TRUE(e.GetErrorString().empty());
    EXPECT_TRUE(e.GetWarningText().empty());
    EXPECT_EQ(e.GetErrorFlag(), 0);
    // An error that formats to nothing still raises the flag, so the flag and the text must be
    // asked separately.
    EXPECT_EQ(e.SetError(L"%s", L""), 0);
    EXPECT_EQ(e.GetErrorFlag(), 1);
    EXPECT_EQ(e.GetErrorText(), L"Unknown error.");
}

TEST(ErrorObject, PassingUpKeepsPercentLiteral) {
    ErrorObject inner, outer;
    // The argument holds directives itself; formatting it a second time on the way up would
    // swallow them.
    inner.SetError(L"Bad %s", L"100%s %d");
    inner.SetWarning(L"repaired");
    EXPECT_EQ(outer.SetErrorFrom(inner), 0);
    EXPECT_EQ(outer.GetErrorText(), L"Bad 100%s %d");
    EXPECT_EQ(outer.GetWarningText(), L"repaired");
    outer.SetError(L"Failed to open %s. %s", L"x.wav", inner.GetErrorText());
    EXPECT_EQ(outer.GetErrorText(), L"Failed to open x.wav. Bad 100%s %d");
}

TEST(ErrorObject, WarningKeepsErrorAndClearEmptiesBoth) {
    ErrorObject e;
    e.SetError(L"first");
    e.SetError(L"second");
    e.SetWarning(L"w");
    EXPECT_EQ(e.GetErrorText(), L"second");
    EXPECT_EQ(e.GetErrorFlag(), 1);
    e.ClearError();
    EXPECT_TRUE(e.GetErrorString().empty());
    EXPECT_TRUE(e.GetWarningText().empty());
    EXPECT_EQ(e.GetErrorFlag(), 0);
    e.SetErrorFromException(ArchiveException(ArchiveException::endOfFile, L"s.ses"));
    EXPECT_EQ(e.GetErrorText(), L"Unexpected end of file while reading s.ses.");
}
