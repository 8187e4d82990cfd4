/*
 * Supplies the moves of a size preset and the conversions that read its sizes by unit, with
 * percent taken against the real size and an inch as 25.4 mm.
 */
#include "engine/model_size.h"

#include <algorithm>
#include <utility>

CModelSize::CModelSize(CModelSize&& other) noexcept
    : m_factorX(other.m_factorX),
      m_factorY(other.m_factorY),
      m_factorZ(other.m_factorZ),
      m_sizeX(other.m_sizeX),
      m_sizeY(other.m_sizeY),
      m_sizeZ(other.m_sizeZ),
      m_unit(other.m_unit),
      m_realSize(other.m_realSize),
      m_name(std::move(other.m_name)),
      m_params(std::move(other.m_params)) {
    other.m_params.clear();
}

CModelSize& CModelSize::operator=(CModelSize&& other) noexcept {
    // Without this test a move onto itself would clear the parameters.
    if (this != &other) {
        m_factorX = other.m_factorX, m_factorY = other.m_factorY, m_factorZ = other.m_factorZ;
        m_sizeX = other.m_sizeX, m_sizeY = other.m_sizeY, m_sizeZ = other.m_sizeZ;
        m_unit = other.m_unit;
        m_realSize = other.m_realSize;
        m_name = std::move(other.m_name);
        m_params = std::move(other.m_params);
        // The standard leaves the source of a vector move assignment valid but unspecified, so it
        // is emptied explicitly.
        other.m_params.clear();
    }
    return *this;
}

double CModelSize::GetUnitReference() const {
    switch (m_unit) {
        case kUnitMillimetre:
            return m_realSize;
        case kUnitInch:
            // A real size of 254 mm gives 10 inches for 100 percent.
            return m_realSize / 25.4;
        default:
            return 100.0;
    }
}

double CModelSize::GetLargestSizeMm() const {
    const double s = std::max({m_sizeX, m_sizeY, m_sizeZ});
    switch (m_unit) {
        case kUnitMillimetre:
            return s;
        case kUnitInch:
            return s * 25.4;
        default:
            // With a real size of 200 mm, 50 percent gives 100 mm.
            return m_realSize * s / 100.0;
    }
}
