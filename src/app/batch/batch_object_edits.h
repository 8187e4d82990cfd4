// The edits a batch run's options make to the objects of one opened project, one function per kind of
// option: side images and texture slots, colours, model parameters, texts and their finds, and sizes
// fitted to the side images. The run calls EditBatchObjects once per file, after opening it.
#pragma once

#include <cstdint>

#include "app/batch/batch_options.h"

class CStaticGLView;
struct CBatchFileWork;

// The slot ids of a model object's sides that the side-image options 0..7 fill (front, top, left,
// right, back, bottom, screen, disc).
inline constexpr int kModelSideIds[8] = {0, 1, 2, 3, 4, 5, 6, 10};

// Makes the options' changes to every object of the scene they aim at, object by object, each logged in
// the file's log. A change an object cannot take, one that no object of the file took, and one aimed at
// an object the project does not have fail the file. `colourButton` is the colour (0xRRGGBB) the Design
// page's colour button shows, which the "auto" colours read and each selected object may change.
void EditBatchObjects(CStaticGLView& view, const BatchOptions& options, CBatchFileWork& work,
                      std::uint32_t& colourButton);
