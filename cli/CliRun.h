#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace pqcli {

// Runs the command line with its arguments (without the program name) and returns the
// exit status: 0 done, 1 a failure (one line on `err`), 2 a usage error.
int RunCli(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

// The address of a file for a browser: "file://" and its path, every byte but letters,
// digits, "-._~" and "/" percent-encoded.
std::string FileAddress(const std::string& path);

// The address of a folder's gallery for a browser: "file://" and the path of its
// "index.html", every byte but letters, digits, "-._~" and "/" percent-encoded.
std::string GalleryAddress(const std::string& folder);

}  // namespace pqcli
