#pragma once

#include <string>
#include <vector>

#include "files/OutputFile.h"

namespace pq {

// An ordered list of 8-bit lines; the three pages of a gallery are text pages.
using TextPage = std::vector<std::string>;

// Every line followed by CR LF, the last one too; bytes as they stand, no signature.
std::string RenderTextPage(const TextPage& page);

// Writes the page as the named file in the folder, replacing it whole (see OutputFile.h), with
// `batch`'s other files when one is given.
void SaveTextPage(int dirFd, const std::string& name, const TextPage& page,
                  IfSame ifSame = IfSame::Rewrite, OutputBatch* batch = nullptr);

}  // namespace pq
