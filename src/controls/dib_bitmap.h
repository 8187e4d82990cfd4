// The one place where a CDib (straight-alpha BGRA, rows top-down) becomes a toolkit image and back.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

class CDib;

// An invalid image for an empty CDib. The alpha channel is kept as it is (not premultiplied).
wxImage DibToImage(const CDib& dib);
wxBitmap DibToBitmap(const CDib& dib);
// Replaces the contents of `dib` with the image; an image without alpha becomes opaque.
bool ImageToDib(const wxImage& image, CDib& dib);
