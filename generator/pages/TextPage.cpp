/*
 * Joins a page's lines into one CR LF text and hands it over for writing as a single buffer.
 */
#include "pages/TextPage.h"

namespace pq {

std::string RenderTextPage(const TextPage& page) {
    std::size_t size = 0;
    // The two extra bytes count each line's CR LF, so appending never reallocates.
    for (const std::string& line : page) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : page) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void SaveTextPage(int dirFd, const std::string& name, const TextPage& page, IfSame ifSame,
                  OutputBatch* batch) {
    std::string text = RenderTextPage(page);
    WriteOutputFile(dirFd, name, text.data(), text.size(), ifSame, batch);
}

}  // namespace pq
