/*
 * Defines the engine's shared globals and the functions that use them: the argument list, the
 * random draw and the credits text. What RandomUniform returns depends on how many draws
 * g_RandomEngine has made since its last seed, and no function here takes a lock.
 */
#include "engine/engine_globals.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "imaging/dib.h"
#include "platform/version.h"

// Constructed before the program's entry, destroyed at exit in reverse order.
CDib g_ImageCacheDib;
std::string g_ImageCacheName;
std::recursive_mutex g_GLLock;
std::string g_CreditsText;
// Seeded with 0 until the first render reseeds it with the scene's seed.
std::mt19937 g_RandomEngine(0u);
std::vector<int> g_ModelOrder;
std::vector<std::string> g_TypeNames;
std::vector<int> g_TypeOrder;

namespace {

std::vector<std::string>& EngineArguments() {
    // Built on the first call, so code that runs while other globals are being constructed can
    // already use it.
    static std::vector<std::string> args;
    return args;
}

bool NearlyEqual(double a, double b) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    // The tolerance grows with the larger magnitude; "<=" is needed because for two zeros both
    // sides are 0.
    return std::fabs(a - b) <= scale * 2.220446049250313e-16;
}

}  // namespace

void SetEngineArguments(std::vector<std::string> args) {
    EngineArguments() = std::move(args);
}
const std::vector<std::string>& GetEngineArguments() {
    return EngineArguments();
}

double RandomUniform(double a, double b, int seed) {
    // Must come before the equality test below, which would return -1 without reseeding.
    if (NearlyEqual(a, -1.0) && NearlyEqual(b, -1.0)) {
        g_RandomEngine.seed(static_cast<std::uint32_t>(seed));
        return -1.0;
    }
    if (NearlyEqual(a, b)) return a;
    // Two 32-bit draws, the second the high part: 53 bits of [0, 1).
    const double u = std::generate_canonical<double, 53>(g_RandomEngine);
    return a + u * (b - a);
}

std::string GetCreditsText(bool leftShiftDown) {
    std::string text = std::string(kProductName) + " " + kProgramVersion;
    // Only the product line is upper-cased; the GL strings and credits are appended later and keep
    // their case.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    if (leftShiftDown) {
        auto str = [](GLenum name) {
            const GLubyte* s = glGetString(name);
            return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
        };
        text += "\r\n\r\n" + str(GL_VENDOR) + " /// " + str(GL_RENDERER) + " /// " + str(GL_VERSION);
    }
    text += "\r\n\r\n" + g_CreditsText;
    return text;
}
