// Precompiled for the window layers and their tests (LUMIVEX_PCH): the toolkit's common headers and the
// standard headers nearly every source of those layers includes. Nothing of the project's own goes here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/wx.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/spinbutt.h>
