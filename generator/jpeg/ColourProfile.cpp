#include "jpeg/ColourProfile.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace pq {

namespace {

// LittleCMS's memory is bounded while a transform is made. A profile is read from the photo,
// so it may claim tables far larger than its bytes hold: LittleCMS allocates (and clears) a
// table as the profile declares it before finding the data missing, up to 512 MiB at a time.
// While one transform is made, everything LittleCMS allocates counts, freed or not; past this
// much the profile counts as damaged. A real profile takes a few MiB in all (a CMYK press
// profile's 17-point table with its optimised copy), and the count depends only on the
// profile's bytes, so the verdict is the same in every run whatever else runs beside it.
constexpr std::size_t kBuildAllocationBytes = std::size_t{32} << 20;

// The largest single allocation at any other time: LittleCMS's own limit.
constexpr std::size_t kLargestAllocationBytes = std::size_t{512} << 20;

// Profile bytes kept by the cache to recognise a profile again, all entries together. Real
// profiles are up to a couple of MiB; a larger one is still converted, only made anew each time.
constexpr std::size_t kCachedProfileBytes = std::size_t{8} << 20;

// What is left of kBuildAllocationBytes for the transform this thread is making, or null when it
// is making none.
thread_local std::size_t* buildAllowance = nullptr;

bool TakeFromAllowance(std::size_t size) {
    if (size > kLargestAllocationBytes) return false;
    if (buildAllowance == nullptr) return true;
    if (size > *buildAllowance) return false;
    *buildAllowance -= size;
    return true;
}

// LittleCMS's allocator: plain malloc/realloc on purpose, as LittleCMS is C and frees with these
// functions; the allowance only bounds what a hostile profile can make it take.
void* Allocate(cmsContext, cmsUInt32Number size) {
    return TakeFromAllowance(size) ? std::malloc(size) : nullptr;
}

void Free(cmsContext, void* block) { std::free(block); }

void* Reallocate(cmsContext, void* block, cmsUInt32Number size) {
    return TakeFromAllowance(size) ? std::realloc(block, size) : nullptr;
}

void IgnoreError(cmsContext, cmsUInt32Number, const char*) {}

// Our own LittleCMS context, so that neither the allocator nor the error handler of anything
// else in the process that uses LittleCMS changes. Errors are reported to us through the
// results of the calls (a null profile or transform); the handler only keeps LittleCMS from
// saying anything. Made once and never freed: transforms in the cache live until the process
// ends.
cmsContext Context() {
    static const cmsContext context = [] {
        static cmsPluginMemHandler memory{};
        memory.base.Magic = cmsPluginMagicNumber;
        memory.base.ExpectedVersion = LCMS_VERSION;
        memory.base.Type = cmsPluginMemHandlerSig;
        memory.base.Next = nullptr;
        memory.MallocPtr = Allocate;
        memory.FreePtr = Free;
        memory.ReallocPtr = Reallocate;
        cmsContext made = cmsCreateContext(&memory, nullptr);
        if (made != nullptr) cmsSetLogErrorHandlerTHR(made, IgnoreError);
        return made;
    }();
    return context;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

cmsUInt32Number PixelFormat(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey:
            return TYPE_GRAY_8;
        case SampleLayout::Rgb:
            return TYPE_RGB_8;
        case SampleLayout::Cmyk:
            return TYPE_CMYK_8;
        case SampleLayout::InvertedCmyk:
            return TYPE_CMYK_8_REV;  // LittleCMS's "reversed" flavour: 0 = full ink
    }
    return 0;
}

cmsColorSpaceSignature ColourSpace(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey:
            return cmsSigGrayData;
        case SampleLayout::Rgb:
            return cmsSigRgbData;
        case SampleLayout::Cmyk:
        case SampleLayout::InvertedCmyk:
            return cmsSigCmykData;
    }
    return cmsSigRgbData;
}

std::size_t SampleCount(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey:
            return 1;
        case SampleLayout::Rgb:
            return 3;
        case SampleLayout::Cmyk:
        case SampleLayout::InvertedCmyk:
            return 4;
    }
    return 3;
}

// A profile is cut short when its header declares more bytes than it has. LittleCMS would still
// open it and leave out the tags past the end, so a cut profile could give a transform made
// from what happens to be left; it counts as damaged instead. Bytes after the declared size
// (padding some writers add) are ignored.
bool IsWhole(std::span<const unsigned char> icc) {
    constexpr std::size_t kHeaderAndTagCount = 132;
    if (icc.size() < kHeaderAndTagCount) return false;
    if (icc.size() > std::numeric_limits<cmsUInt32Number>::max()) return false;
    const std::uint32_t declared = std::uint32_t{icc[0]} << 24 | std::uint32_t{icc[1]} << 16 |
                                   std::uint32_t{icc[2]} << 8 | std::uint32_t{icc[3]};
    return declared >= kHeaderAndTagCount && declared <= icc.size();
}

// Profiles of devices and colour spaces describe what the numbers of an image mean. Device
// links and abstract profiles describe changes from one space to another, and named-colour
// profiles a list of swatches: none of them says what a photo's numbers are.
//
// LittleCMS hands the header's signatures back as its enum types, whatever four bytes the
// profile holds; they are read as plain numbers, since a C++ enum may not hold a value it
// has no enumerator for.
bool DescribesColours(cmsHPROFILE profile) {
    const auto deviceClass = static_cast<std::uint32_t>(cmsGetDeviceClass(profile));
    if (deviceClass != cmsSigInputClass && deviceClass != cmsSigDisplayClass &&
        deviceClass != cmsSigOutputClass && deviceClass != cmsSigColorSpaceClass) {
        return false;
    }
    const auto pcs = static_cast<std::uint32_t>(cmsGetPCS(profile));
    return pcs == cmsSigXYZData || pcs == cmsSigLabData;
}

// The sRGB profile we convert into: LittleCMS's own, a matrix-shaper with the sRGB curve.
// LittleCMS makes it as a version 4 profile, and for the perceptual intent it turns on black
// point compensation whenever a version 4 profile takes part; labelled version 2 it does not,
// so a version 2 profile's perceptual table is used as browsers use it (see MakeTransform).
Profile SrgbProfile() {
    Profile srgb(cmsCreate_sRGBProfileTHR(Context()));
    if (srgb) cmsSetProfileVersion(srgb.get(), 2.1);
    return srgb;
}

// The largest difference, in levels, between an sRGB profile's transform and no transform at
// all. Measured over every 8-bit RGB colour with the sRGB profiles of Debian's icc-profiles-free
// (v2), colord-data (v4) and libgs-common (srgb.icc, default_rgb.icc) and with LittleCMS's own
// sRGB profile: at most 1 level (the first three and the last are exact but for rounding in
// the matrices, e.g. (0, 162, 0) -> (1, 162, 0)); LittleCMS's own gives 0. One level more
// leaves room for other writers' rounding of the same numbers. Profiles that are not sRGB are
// far outside it: Rec. 709 with its own curve differs by 16 levels, Adobe RGB (1998) by 140,
// Display P3 by 60 or so.
constexpr int kSrgbTolerance = 2;

// Colours to try a transform on: for grey every level; for RGB the 18 x 18 x 18 levels 0, 15,
// ..., 255 (the differences of a curve or matrix that is not sRGB's show everywhere, not at
// single colours); for CMYK the 9 x 9 x 9 x 9 levels 0, 32, ..., 224, 255.
std::vector<unsigned char> GridColours(SampleLayout layout) {
    std::vector<int> levels;
    if (layout == SampleLayout::Grey) {
        for (int level = 0; level <= 255; ++level) levels.push_back(level);
        return {levels.begin(), levels.end()};
    }
    const std::size_t samples = SampleCount(layout);
    if (samples == 3) {
        for (int level = 0; level <= 255; level += 15) levels.push_back(level);
    } else {
        for (int level = 0; level < 255; level += 32) levels.push_back(level);
        levels.push_back(255);
    }
    std::vector<unsigned char> colours;
    std::vector<std::size_t> at(samples, 0);  // the levels of the next colour, an odometer
    while (at[0] < levels.size()) {
        for (std::size_t sample : at) colours.push_back(static_cast<unsigned char>(levels[sample]));
        for (std::size_t k = samples; k-- > 0;) {
            if (++at[k] < levels.size() || k == 0) break;
            at[k] = 0;
        }
    }
    return colours;
}

// Whether `transform` (into sRGB) leaves every colour of the grid where it is, within
// kSrgbTolerance; for grey, each level must come out as the same level in red, green and blue.
bool LeavesColoursAsTheyAre(cmsHTRANSFORM transform, SampleLayout layout) {
    const std::vector<unsigned char> in = GridColours(layout);
    const std::size_t pixels = in.size() / SampleCount(layout);
    std::vector<unsigned char> out(3 * pixels);
    cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const int before = layout == SampleLayout::Grey ? in[pixel] : in[3 * pixel + channel];
            if (std::abs(out[3 * pixel + channel] - before) > kSrgbTolerance) return false;
        }
    }
    return true;
}

// Whether two transforms of the same profile give colours of the grid more than kSrgbTolerance
// apart.
bool DifferOnTheGrid(cmsHTRANSFORM a, cmsHTRANSFORM b, SampleLayout layout) {
    const std::vector<unsigned char> in = GridColours(layout);
    const std::size_t pixels = in.size() / SampleCount(layout);
    std::vector<unsigned char> outA(3 * pixels), outB(3 * pixels);
    cmsDoTransform(a, in.data(), outA.data(), static_cast<cmsUInt32Number>(pixels));
    cmsDoTransform(b, in.data(), outB.data(), static_cast<cmsUInt32Number>(pixels));
    for (std::size_t i = 0; i < outA.size(); ++i) {
        if (std::abs(outA[i] - outB[i]) > kSrgbTolerance) return true;
    }
    return false;
}

Transform MakeTransform(cmsHPROFILE profile, SampleLayout layout, cmsUInt32Number intent,
                        cmsUInt32Number flags = 0) {
    Profile srgb = SrgbProfile();
    if (!srgb) return nullptr;
    // cmsFLAGS_NOCACHE: LittleCMS otherwise remembers the last pixel converted inside the
    // transform, which makes one transform unsafe to use from several threads at once.
    return Transform(cmsCreateTransformTHR(Context(), profile, PixelFormat(layout), srgb.get(),
                                           TYPE_RGB_8, intent, cmsFLAGS_NOCACHE | flags));
}

// LittleCMS optimises a transform between 8-bit pixels into tables of 8-bit steps, which is
// exact enough for ordinary profiles, but not for one whose tables bend the numbers far (the
// XYB JPEGs of the JPEG XL tools, whose version 4 profile turns XYB numbers into colours:
// optimised, their saturated greens came out red by up to 37 levels; Ghostscript's ps_cmyk.icc
// and ps_gray.icc by 12 and 10). So the optimised transform is checked against the one
// LittleCMS evaluates stage by stage, on the grid of GridColours, and the precise one is kept
// where the two differ by more than kSrgbTolerance; elsewhere the optimised one stays, so the
// thumbnails of every other profile keep their bytes. Only a thumbnail's sampled pixels are
// converted, so the precise transform's slower pixels cost a run nothing it shows; making it and
// the check cost once per profile (bench/README.md, "Colour profiles").
//
// RGB matrix-shapers are left out of the check: their optimised form is a matrix between two
// sets of curves, within 1 level of the precise one for every such profile measured (Adobe RGB,
// ROMM RGB, scRGB, e-sRGB and the sRGB profiles of Ghostscript, icc-profiles-free and colord).
Transform PreciseWhereNeeded(cmsHPROFILE profile, SampleLayout layout, cmsUInt32Number intent,
                             Transform optimised) {
    if (!optimised) return nullptr;
    if (layout == SampleLayout::Rgb && cmsIsMatrixShaper(profile)) return optimised;
    Transform precise = MakeTransform(profile, layout, intent, cmsFLAGS_NOOPTIMIZE);
    if (!precise || !DifferOnTheGrid(optimised.get(), precise.get(), layout)) return optimised;
    return precise;
}

// The transform for a profile whose bytes were checked, or null (see TransformToSrgb).
//
// Rendering intent: perceptual where the profile has a perceptual table (A2B0), relative
// colorimetric otherwise. The photo is to look as it does in a browser, and browsers' colour
// engines read a profile's A2B0 table when it has one: a CMYK press profile's perceptual table is
// the rendering its maker meant for viewing its ink colours elsewhere. A matrix-shaper profile
// (Adobe RGB, Display P3 and nearly every camera and phone profile) has only its colorimetric
// transform, so the intent there is relative colorimetric, which is also what browsers do.
//
// No black point compensation: browsers do none, so with it the deep shadows of a CMYK photo
// would come out darker in the thumbnail than in the viewer page (a press profile's relative
// colorimetric black is around level 35, and a perceptual table's black is where its maker put
// it). For matrix-shaper profiles it would change nothing: their black is sRGB's black. The one
// exception is LittleCMS's own rule for version 4 perceptual tables, which are made against a
// reference black that the version 4 format says to map to the destination's black; LittleCMS
// does that for a version 4 profile whatever we ask.
Transform MakeSrgbTransform(std::span<const unsigned char> icc, SampleLayout layout) {
    if (!IsWhole(icc)) return nullptr;
    Profile profile(
        cmsOpenProfileFromMemTHR(Context(), icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!profile || !DescribesColours(profile.get())) return nullptr;
    if (static_cast<std::uint32_t>(cmsGetColorSpace(profile.get())) !=
        static_cast<std::uint32_t>(ColourSpace(layout))) {
        return nullptr;
    }

    const bool cmyk = layout == SampleLayout::Cmyk || layout == SampleLayout::InvertedCmyk;
    const bool hasPerceptualTable = cmsIsTag(profile.get(), cmsSigAToB0Tag);
    const cmsUInt32Number intent =
        hasPerceptualTable ? INTENT_PERCEPTUAL : INTENT_RELATIVE_COLORIMETRIC;
    if (!cmsIsIntentSupported(profile.get(), intent, LCMS_USED_AS_INPUT)) return nullptr;

    // "Is it sRGB" is a question about what the numbers mean, so it is asked of the
    // colorimetric transform: an sRGB profile with a perceptual table (as the ICC's own version
    // 4 sRGB has) still describes sRGB numbers, and the photo's numbers are right as they are.
    // CMYK numbers are never sRGB ones.
    if (!cmyk) {
        Transform colorimetric = MakeTransform(profile.get(), layout, INTENT_RELATIVE_COLORIMETRIC);
        if (!colorimetric || LeavesColoursAsTheyAre(colorimetric.get(), layout)) return nullptr;
        if (intent == INTENT_RELATIVE_COLORIMETRIC) {
            return PreciseWhereNeeded(profile.get(), layout, intent, std::move(colorimetric));
        }
    }
    return PreciseWhereNeeded(profile.get(), layout, intent,
                              MakeTransform(profile.get(), layout, intent));
}

std::size_t HashOf(std::span<const unsigned char> icc) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(icc.data()), icc.size()));
}

// Transforms by profile bytes and layout, the one used last first. A result is made outside the
// lock, so that a thread making a transform for a large profile holds up no other thread; two
// threads that make one for the same profile at once keep the one stored first, so every caller
// gets the same transform for the same bytes.
class TransformCache {
  public:
    std::shared_ptr<const SrgbTransform> Get(std::span<const unsigned char> icc,
                                             SampleLayout layout);

  private:
    struct Entry {
        std::size_t hash;
        SampleLayout layout;
        std::vector<unsigned char> icc;
        std::shared_ptr<const SrgbTransform> transform;
    };

    // The entry for these bytes, moved to the front; null when there is none. Call locked.
    Entry* Find(std::size_t hash, std::span<const unsigned char> icc, SampleLayout layout);

    std::mutex mutex_;
    std::list<Entry> entries_;
    std::size_t profileBytes_ = 0;
};

}  // namespace

class SrgbTransform {
  public:
    SrgbTransform(Transform transform, SampleLayout layout)
        : transform_(std::move(transform)), layout_(layout) {}

    void Convert(const unsigned char* in, unsigned char* out, std::size_t pixels) const {
        // cmsDoTransform counts pixels in 32 bits.
        constexpr std::size_t kChunk = std::size_t{1} << 24;
        const std::size_t inStep = SampleCount(layout_);
        while (pixels > 0) {
            const std::size_t count = std::min(pixels, kChunk);
            cmsDoTransform(transform_.get(), in, out, static_cast<cmsUInt32Number>(count));
            in += inStep * count;
            out += 3 * count;
            pixels -= count;
        }
    }

  private:
    Transform transform_;
    SampleLayout layout_;
};

namespace {

TransformCache::Entry* TransformCache::Find(std::size_t hash, std::span<const unsigned char> icc,
                                            SampleLayout layout) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->hash == hash && entry->layout == layout && std::ranges::equal(entry->icc, icc)) {
            entries_.splice(entries_.begin(), entries_, entry);
            return &entries_.front();
        }
    }
    return nullptr;
}

std::shared_ptr<const SrgbTransform> TransformCache::Get(std::span<const unsigned char> icc,
                                                         SampleLayout layout) {
    const std::size_t hash = HashOf(icc);
    {
        std::lock_guard lock(mutex_);
        if (Entry* entry = Find(hash, icc, layout)) return entry->transform;
    }

    std::shared_ptr<const SrgbTransform> made;
    {
        std::size_t allowance = kBuildAllocationBytes;
        buildAllowance = &allowance;
        Transform transform = Context() != nullptr ? MakeSrgbTransform(icc, layout) : nullptr;
        buildAllowance = nullptr;
        if (transform) made = std::make_shared<const SrgbTransform>(std::move(transform), layout);
    }

    std::lock_guard lock(mutex_);
    if (Entry* entry = Find(hash, icc, layout)) return entry->transform;
    if (icc.size() > kCachedProfileBytes) return made;
    entries_.push_front(Entry{hash, layout, {icc.begin(), icc.end()}, made});
    profileBytes_ += icc.size();
    while (entries_.size() > kCachedTransforms || profileBytes_ > kCachedProfileBytes) {
        profileBytes_ -= entries_.back().icc.size();
        entries_.pop_back();
    }
    return made;
}

}  // namespace

std::shared_ptr<const SrgbTransform> TransformToSrgb(std::span<const unsigned char> icc,
                                                     SampleLayout layout) {
    static TransformCache cache;
    return cache.Get(icc, layout);
}

void ConvertToSrgb(const SrgbTransform& transform, const unsigned char* in, unsigned char* out,
                   std::size_t pixels) {
    transform.Convert(in, out, pixels);
}

}  // namespace pq
