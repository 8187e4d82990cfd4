// CModelSize: one size preset of a catalogue model, or an object's own size: normalised factors applied
// to the geometry, the size the user sees in its unit, and the real size that 100 percent stands for.
#pragma once

#include <string>
#include <vector>

class CModelSize {
public:
    static constexpr int kUnitPercent = 0;
    static constexpr int kUnitMillimetre = 1;
    static constexpr int kUnitInch = 2;

    CModelSize() = default;
    CModelSize(const CModelSize&) = default;
    CModelSize& operator=(const CModelSize&) = default;
    // Moving takes the parameter vector over and leaves the source's empty.
    CModelSize(CModelSize&& other) noexcept;
    CModelSize& operator=(CModelSize&& other) noexcept;

    // The value that stands for 100 percent in this size's unit: 100, the real size, or real size / 25.4.
    double GetUnitReference() const;
    // The largest of size x, y, z converted to millimetres (percent of the real size, mm, inch).
    double GetLargestSizeMm() const;

    float m_factorX = 0.0f, m_factorY = 0.0f, m_factorZ = 0.0f;
    float m_sizeX = 0.0f, m_sizeY = 0.0f, m_sizeZ = 0.0f;
    int m_unit = kUnitPercent;
    float m_realSize = 100.0f;
    std::string m_name;
    std::vector<float> m_params;
};
