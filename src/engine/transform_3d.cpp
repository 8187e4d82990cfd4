/*
 * Stores and hands out rotation, position and scale as plain numbers. Nothing is normalised or
 * limited, so an angle of 370 stays 370, and no matrix is built. The calls for a single axis go
 * through two shared helpers, which alone decide what an axis number means.
 */
#include "engine/transform_3d.h"

// The copy constructor and operator= both end here, so a member added to the class has to be added
// here too, or copies would lose it and compare unequal.
void CTransform3D::Assign(const CTransform3D& other) {
    m_rotX = other.m_rotX, m_rotY = other.m_rotY, m_rotZ = other.m_rotZ;
    m_posX = other.m_posX, m_posY = other.m_posY, m_posZ = other.m_posZ;
    m_scaleX = other.m_scaleX, m_scaleY = other.m_scaleY, m_scaleZ = other.m_scaleZ;
}

void CTransform3D::GetRotation(double& x, double& y, double& z) const {
    x = m_rotX, y = m_rotY, z = m_rotZ;
}
void CTransform3D::SetRotation(double x, double y, double z) {
    m_rotX = x, m_rotY = y, m_rotZ = z;
}
void CTransform3D::GetPosition(double& x, double& y, double& z) const {
    x = m_posX, y = m_posY, z = m_posZ;
}
void CTransform3D::SetPosition(double x, double y, double z) {
    m_posX = x, m_posY = y, m_posZ = z;
}
void CTransform3D::GetScale(double& x, double& y, double& z) const {
    x = m_scaleX, y = m_scaleY, z = m_scaleZ;
}
void CTransform3D::SetScale(double x, double y, double z) {
    m_scaleX = x, m_scaleY = y, m_scaleZ = z;
}

namespace {

double Pick(int axis, double x, double y, double z) {
    return axis == 0 ? x : axis == 1 ? y : axis == 2 ? z : 0.0;
}

// Takes the components by reference, so it writes straight into the caller's members; axis 3 or -1
// changes none.
void Put(int axis, double value, double& x, double& y, double& z) {
    if (axis == 0)
        x = value;
    else if (axis == 1)
        y = value;
    else if (axis == 2)
        z = value;
}

}  // namespace

double CTransform3D::GetRotation(int axis) const {
    return Pick(axis, m_rotX, m_rotY, m_rotZ);
}
void CTransform3D::SetRotation(int axis, double value) {
    Put(axis, value, m_rotX, m_rotY, m_rotZ);
}
double CTransform3D::GetPosition(int axis) const {
    return Pick(axis, m_posX, m_posY, m_posZ);
}
void CTransform3D::SetPosition(int axis, double value) {
    Put(axis, value, m_posX, m_posY, m_posZ);
}
double CTransform3D::GetScale(int axis) const {
    return Pick(axis, m_scaleX, m_scaleY, m_scaleZ);
}
void CTransform3D::SetScale(int axis, double value) {
    Put(axis, value, m_scaleX, m_scaleY, m_scaleZ);
}
