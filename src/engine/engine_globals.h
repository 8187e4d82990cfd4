// Engine-wide globals: the GL lock, the shared random sequence of the render passes, the one-entry
// image cache and the catalogue's display orders and credits text.
#pragma once

#include <mutex>
#include <random>
#include <string>
#include <vector>

class CDib;

// Serialises GL use between the user-interface thread and the render thread. Re-entrant for its owner:
// a pass that holds it may call code that takes it again.
extern std::recursive_mutex g_GLLock;

// The jitter and sampling sequence shared by the accumulation, reflection and shadow passes. Only the
// user-interface thread and the render thread use it, never at the same time; every user reseeds it.
extern std::mt19937 g_RandomEngine;

// a == b == -1: reseeds g_RandomEngine with `seed` and returns -1. a == b: returns a without drawing.
// Else a + u x (b - a), u uniform in [0, 1) with 53 bits from two 32-bit draws.
double RandomUniform(double a, double b, int seed);

// The one-entry image cache of texture loading: key empty = caching off, "?" = on and empty.
extern CDib g_ImageCacheDib;
extern std::string g_ImageCacheName;

// Filled by the catalogue loader.
extern std::string g_CreditsText;
extern std::vector<int> g_ModelOrder;
extern std::vector<std::string> g_TypeNames;
extern std::vector<int> g_TypeOrder;

// "LUMIVEX 7.0.0", with the left Shift key held the GL vendor, renderer and version, then the
// catalogue's credits, separated by blank lines.
std::string GetCreditsText(bool leftShiftDown = false);

// The program's command-line arguments after the program name, as start-up received them. The engine
// reads its diagnostic switches from them ("--shine" with its width, "--wire", "--shadowrendertime").
void SetEngineArguments(std::vector<std::string> args);
const std::vector<std::string>& GetEngineArguments();
