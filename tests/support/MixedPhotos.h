#pragma once

#include <string>
#include <vector>

namespace pqtest {

// A photo of the mixed set, named after what is special about it.
struct MixedPhoto {
    std::string kind;  // a short name without "_" or ".", e.g. "greyscale"
    std::string bytes;
    bool fails = false;  // no thumbnail: the decoder refuses it
};

// Photos of every kind that a folder run meets, made to be run in many orders: baseline 4:2:0
// and 4:4:4, progressive colour and greyscale, greyscale, CMYK, a 3 x 1 photo, restart
// markers, a tall one, one turned by its Exif orientation, one with an Adobe RGB profile, one
// cut short inside its data, one that is no JPEG and one whose fault comes only after its
// last row.
std::vector<MixedPhoto> MixedPhotos();

}  // namespace pqtest
