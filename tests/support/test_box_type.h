// The catalogue variation the scene, preview and output tests give their box model: code "{TEST_BOX}"
// and two size presets of 100 x 100 x 100 percent, "Default" (real size 100) and "Large" (200).
#pragma once

#include "engine/model_type.h"

inline CModelVariation TestBoxVariation() {
    CModelVariation variation;
    variation.m_code = "{TEST_BOX}";
    CModelSize preset;
    preset.m_factorX = preset.m_factorY = preset.m_factorZ = 1.0f;
    preset.m_sizeX = preset.m_sizeY = preset.m_sizeZ = 100.0f;
    preset.m_unit = CModelSize::kUnitPercent;
    preset.m_realSize = 100.0f;
    preset.m_name = "Default";
    variation.m_sizePresets.push_back(preset);
    preset.m_name = "Large";
    preset.m_realSize = 200.0f;
    variation.m_sizePresets.push_back(preset);
    return variation;
}
