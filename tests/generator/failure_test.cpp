/*
 * Checks the text FolderError gives for errno values. Most codes have a fixed sentence, EMFILE and
 * ENFILE share one, and EIO gets a general text that carries its number, 5 on Linux.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <pixelquarry/Failure.h>

TEST(FailureTest, FolderErrorTexts) {
    struct Row {
        const char* name;
        int errnum;
        const char* text;
    };
    for (const Row& row : {
             Row{"ENOENT", ENOENT, "File not found"},
             Row{"ENOTDIR", ENOTDIR, "Invalid filename"},
             Row{"EMFILE", EMFILE, "Too many open files"},
             Row{"ENFILE", ENFILE, "Too many open files"},
             Row{"EACCES", EACCES, "File access denied"},
             Row{"ENOMEM", ENOMEM, "Cannot allocate memory"},
             Row{"EIO", EIO, "I/O error 5"},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(pq::FolderError(row.errnum).what(), row.text);
    }
}
