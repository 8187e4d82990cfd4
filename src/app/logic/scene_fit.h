// Fitting a scene the program makes itself (the first start's sample text, a new project from the wizard)
// into the preview: the preview's share of the window depends on the DPI, the fonts and the screen, so
// the default zoom alone can leave the text wider than the preview. Toolkit-free.
#pragma once

class CStaticGLView;

// Lowers the zoom, when needed, until the scene's quick preview keeps a margin from every edge of the
// preview area; a scene that already fits keeps its zoom. Measures with quick renders of its own (the
// preview is asked for a new one afterwards). True when the zoom was changed.
bool FitSceneIntoPreview(CStaticGLView& view);
