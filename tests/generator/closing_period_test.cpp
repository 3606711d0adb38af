/*
 * Runs a table of messages through pq::WithClosingPeriod and compares each result with its
 * expected text; a mismatch does not stop later rows.
 */
#include <gtest/gtest.h>

#include <string>

#include <pixelquarry/ClosingPeriod.h>

TEST(ClosingPeriodTest, AppendsOnePeriodAfterLettersDigitsAndNonAscii) {
    struct Row {
        const char* message;
        const char* shown;
    };
    // A final slash gains a period too; the empty message and endings such as ')', '%' or a blank
    // stay unchanged.
    for (const Row& row : {
             Row{"Cannot create file a.jpg", "Cannot create file a.jpg."},
             Row{"I/O error 21", "I/O error 21."},
             Row{"Done.", "Done."},
             Row{"List index out of bounds (5)", "List index out of bounds (5)"},
             Row{"Careful!", "Careful!"},
             Row{"", ""},
             Row{"path/", "path/."},
             Row{"caf\xc3\xa9", "caf\xc3\xa9."},
             Row{"50%", "50%"},
             Row{"ends with blank ", "ends with blank "},
         }) {
        // The quotes keep an empty message or trailing blank visible in the trace.
        SCOPED_TRACE(std::string("'") + row.message + "'");
        EXPECT_EQ(pq::WithClosingPeriod(row.message), row.shown);
    }
}
