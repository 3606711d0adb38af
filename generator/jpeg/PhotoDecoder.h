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

// Decodes photographs for thumbnails, one after another.
//
// Every photograph gets a libjpeg decompress object of its own, made by ReadHeader and
// destroyed by the next ReadHeader or the destructor: libjpeg-turbo's objects carry state from
// one image to the next that jpeg_abort does not reset (a freed colour quantiser that
// jpeg_skip_scanlines still reaches, among others), and a fresh object costs a few
// microseconds. Only the row buffer, which is plain memory, is reused.
//
// The photograph is decoded at full size with accurate integer DCT, smooth chroma upsampling
// and block smoothing; colour photographs as 8-bit RGB (four-component CMYK and YCCK ones are
// turned into RGB), greyscale ones through libjpeg's one-pass quantiser to 236 grey levels
// with Floyd-Steinberg dithering (without dithering above kLargestDitheredPixels); the sampled
// pixels of a photo with an ICC profile other than sRGB go through it into sRGB
// (ColourProfile.h), as colour-managed browsers show the photo. It is decoded
// row by row and only the rows that point sampling takes are kept, so memory stays at a few rows of
// the photograph however large it is. Every failure that a full decode would raise is raised: the
// data is always read to its end. Failures are thrown as "JPEG error #N", or with the texts of the
// limits of base/Limits.h: libjpeg may take no more memory than kDecoderMemoryBytes (a photo that
// needs more fails when decoding starts) and a photo may have no more than kLargestScanCount
// scans (checked as each scan header is read).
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

    // Reads the header (through the first scan header) from the photograph's bytes, which
    // must stay in place until DecodeSampled returns. An empty buffer fails as libjpeg's
    // empty input.
    void ReadHeader(const unsigned char* data, std::size_t size);

    // The same for a photo file, read from the descriptor's current position in pieces of
    // 64 KiB, so that the file is never held whole; no more than `limit` bytes are read (what
    // follows counts as the end of the file). The descriptor must stay open until
    // DecodeSampled returns. A read error fails with "Stream read error".
    void ReadHeader(int fd, std::int64_t limit);

    // True when the datastream read by ReadHeader has more than one scan.
    bool HasMultipleScans();

    // The photograph's Exif orientation (1 to 8; 1 without a readable tag), from the header
    // that ReadHeader read.
    int Orientation() const;

    // Decodes the whole photograph whose header was read and point-samples it into
    // width x height pixels of 3 bytes (red, green, blue), top row first, at `rgb`. The picture
    // sampled is the photograph turned and mirrored as Exif `orientation` (1 to 8) says: the
    // same pixels as turning the full decode, then sampling it, but still with only the rows
    // that sampling takes in memory. With width or height 0 nothing is kept (rgb may be null),
    // but the photograph is decoded all the same, so its failures are still raised.
    void DecodeSampled(int width, int height, unsigned char* rgb, int orientation = 1);

    // The same picture, turned and colour-converted alike, but each thumbnail pixel the mean of
    // the photograph pixels under it (AreaAveraging.h) instead of one of them. The photograph is
    // decoded with libjpeg's DCT scaling at the strongest reduction that leaves at least two
    // decoded pixels per thumbnail pixel each way (ScaleEighthsFor), every decoded row is read
    // once, and one BoxAverager sums them. Greyscale photos are averaged from
    // their 8-bit samples, without the 236-level quantiser. A side along which the thumbnail is
    // larger than the photograph is point-sampled as DecodeSampled does.
    void DecodeAveraged(int width, int height, unsigned char* rgb, int orientation = 1);

    // What libjpeg's warnings said of the photograph the last DecodeSampled or DecodeAveraged
    // decoded, when they say its picture is damaged (DamageOf in JpegErrorTrap.h); empty
    // otherwise, and after a new ReadHeader.
    const std::string& Damage() const { return damage_; }

    // Several area-averaged pictures of the photograph from one decode: each as
    // DecodeAveraged makes it, but the photograph decoded with DCT scaling at the strongest
    // reduction that still leaves at least one decoded pixel per pixel of the largest picture
    // each way (display copies want the detail a second pixel of margin would cost twice the
    // decoding for), and every decoded row handed once to one BoxAverager per picture. No
    // picture may be larger than the photograph (as shown) along either side.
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
    // The current row as RGB in sRGB, as SampleLine gives each pixel: the row itself when that
    // is what was decoded.
    const unsigned char* ConvertedRow();
    void ReadToTheEnd();

    // Moves on to `sourceRow`, skipping rows where that leaves the output unchanged.
    void AdvanceTo(int sourceRow);
    void Check(int code);
    void Skip(int rows);
    void ReadRow();
    // Copies the pixels of the current row at `columns` to `out` as RGB in sRGB, `step` bytes
    // apart: through the photo's colour profile when it has one other than sRGB.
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
