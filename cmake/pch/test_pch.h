// Precompiled for the test programs (LUMIVEX_PCH): the test framework and the standard headers most
// tests include.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
