// A model file written for a test and read as the program reads it: refused with a reason that holds
// `error`, or, when `error` is empty, loaded.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/model/imported_model.h"
#include "engine/model/model_import.h"

inline void ExpectModelReadOutcome(const std::string& path, const std::string& text, const char* error) {
    std::ofstream(path, std::ios::binary) << text;
    CModel model(path, CModelImportOptions{});
    if (*error) {
        EXPECT_FALSE(model.IsLoaded());
        EXPECT_NE(model.m_error.find(error), std::string::npos) << model.m_error;
    } else {
        EXPECT_TRUE(model.IsLoaded()) << model.m_error;
    }
}
