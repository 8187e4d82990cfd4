// The text layout pass of a text object (C3DObject::SetRtfText) builds what the text needs from the
// other engine parts through this small interface: how an inline picture of the text gets its image
// and GL texture belongs to the texture slots.
#pragma once

#include <string>

class CTextureSlot;

// Fills a new inline texture slot (wrap, slot id, flags and crop already set) from the editor's
// spec: a gradient text or an image file, an 8 x 8 opaque black image standing in when the file
// cannot be loaded. Without a loader the slot only keeps the spec.
using InlineTextureLoaderFn = void (*)(CTextureSlot& slot, const std::string& spec);
void SetInlineTextureLoader(InlineTextureLoaderFn loader);
InlineTextureLoaderFn GetInlineTextureLoader();
