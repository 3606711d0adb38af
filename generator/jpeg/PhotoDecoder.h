#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Limits.h"
#include "jpeg/ColourProfile.h"
#include "jpeg/JpegErrorTrap.h"

namespace pq {

// Decodes photographs one after another ("Decoding a photograph" in docs/ARCHITECTURE.md).
// Throws "JPEG error #N" or the texts of the limits of base/Limits.h.
// One picture of DecodeAveragedPictures: width x height pixels of 3 bytes at `rgb`.
struct AveragedPicture {
    int width = 0;
    int height = 0;
    unsigned char* rgb = nullptr;
};

class PhotoDecoder {
  public:
    // Greyscale photos of more pixels than `largestDitheredPixels` are not dithered.
    explicit PhotoDecoder(std::int64_t largestDitheredPixels = kLargestDitheredPixels);
    ~PhotoDecoder();
    PhotoDecoder(const PhotoDecoder&) = delete;
    PhotoDecoder& operator=(const PhotoDecoder&) = delete;

    // Reads the header through the first scan header; `data` must outlive the decode.
    void ReadHeader(const unsigned char* data, std::size_t size);

    // The same from `fd`'s position, at most `limit` bytes; `fd` must stay open until the
    // decode returns. Throws "Stream read error".
    void ReadHeader(int fd, std::int64_t limit);

    // True when the datastream read by ReadHeader has more than one scan.
    bool HasMultipleScans();

    // Exif orientation 1 to 8 (1 without a readable tag).
    int Orientation() const;

    // Decodes the whole photograph, turned as `orientation` says, point-sampled into
    // width x height RGB pixels at `rgb`. With a side 0 it still decodes, to raise failures.
    void DecodeSampled(int width, int height, unsigned char* rgb, int orientation = 1);

    // As DecodeSampled, but each pixel the mean of the photograph pixels under it; a side
    // larger than the photograph's is point-sampled.
    void DecodeAveraged(int width, int height, unsigned char* rgb, int orientation = 1);

    // DamageOf of the last decode; empty when undamaged and after a new ReadHeader.
    const std::string& Damage() const { return damage_; }

    // Several averaged pictures from one decode; none may be larger than the photograph (as
    // shown) along either side.
    void DecodeAveragedPictures(const std::vector<AveragedPicture>& pictures, int orientation);

    // The Exif date taken of the header read (ExifDateTaken), empty without one.
    std::string DateTaken() const;

    // The photograph's stored sides, from the header read.
    int StoredWidth() const;
    int StoredHeight() const;

  private:
    struct Object;

    void AveragePictureRows(const std::vector<AveragedPicture>& pictures, int orientation);

    void Begin();
    // The decode's first and last steps: colours chosen, the DCT scaling set and the decode
    // started; the rest of the photograph read, its damage kept or not, its object let go.
    void StartAveraged(int eighths);
    void Start();
    void Finish(bool keepDamage);
    // The steps of DecodeSampled.
    void ChooseOutputColours(bool averaged = false);
    void SampleRows(int width, int height, int orientation, unsigned char* rgb);
    void AverageRows(int width, int height, int orientation, unsigned char* rgb);
    // The current row as RGB in sRGB.
    const unsigned char* ConvertedRow();
    void ReadToTheEnd();

    // Moves on to `sourceRow`, skipping rows where that leaves the output unchanged.
    void AdvanceTo(int sourceRow);
    void Check(int code);
    void Skip(int rows);
    void ReadRow();
    // Copies the current row's pixels at `columns` to `out` as sRGB, `step` bytes apart.
    void SampleLine(const std::vector<int>& columns, unsigned char* out, std::size_t step);
    void ChooseProfileTransform();

    std::unique_ptr<Object> object_;  // the current photograph's libjpeg object, if any
    std::int64_t largestDitheredPixels_;
    SampleLayout layout_ = SampleLayout::Rgb;      // of the decoded samples
    std::vector<unsigned char> row_;               // one decoded row of the photograph
    std::unique_ptr<unsigned char[]> readBuffer_;  // a piece of the photo file
    // The current photograph's way into sRGB; null without a profile or with an sRGB one.
    std::shared_ptr<const SrgbTransform> toSrgb_;
    std::vector<unsigned char> raw_;        // one line's samples as decoded
    std::vector<unsigned char> converted_;  // the same line in sRGB
    std::vector<int> everyColumn_;          // 0, 1, 2, ... for ConvertedRow
    std::vector<unsigned char> rgbRow_;     // ConvertedRow's result
    std::string damage_;                    // see Damage()
};

}  // namespace pq
