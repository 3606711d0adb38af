#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <pixelquarry/GallerySettings.h>

#include "pages/TextPage.h"

namespace pq {

// The name of a photograph's thumbnail in the photograph's folder: "thumb_" + its name.
std::string ThumbnailName(std::string_view photoName);

// "index.html": the frameset that puts the thumbnail frame on the layout's side.
void AddFramePage(TextPage& page, FrameLayout layout, std::int32_t width, std::int32_t height);

// The BODY tag with the five colours and the two credit comments; the viewer page and the
// thumbnail list page open their bodies with exactly these lines.
void AddBodyAndCredits(TextPage& page, const GallerySettings& settings);

// "thumb_info.html": shows the picture named by its "filename" parameter, or the banner.
void AddViewerPage(TextPage& page, const GallerySettings& settings);

// "thumbs.html", built in three pieces around the loop over the listing.
void AddThumbsOpening(TextPage& page, const GallerySettings& settings);
void AddThumbsCell(TextPage& page, FrameLayout layout, const std::string& photoName);
void AddThumbsClosing(TextPage& page, FrameLayout layout);

// A file name as it goes into a URL attribute of a page: "#", "?", "%", "&", the backslash,
// control bytes (0x00 to 0x1F and 0x7F) and every byte outside ASCII are percent-encoded so
// the browser finds the file whatever character set it reads the page in, then "'", '"', "<"
// and ">" become HTML character references so the name cannot end the attribute.
std::string NameForUrlAttribute(std::string_view name);

}  // namespace pq
