#include <gtest/gtest.h>

#include "Failure.h"

TEST(FailureTest, FolderErrorTexts) {
    struct Row { int errnum; const char* text; };
    for (const Row& row : {Row{2, "File not found"}, Row{20, "Invalid filename"},
                           Row{24, "Too many open files"}, Row{13, "File access denied"},
                           Row{5, "I/O error 5"}}) {
        SCOPED_TRACE(row.errnum);
        EXPECT_STREQ(pq::FolderError(row.errnum).what(), row.text);
    }
}
