// CTransform3D: rotation (degrees), position and scale of an object or of the camera, nine doubles
// copied as a whole. For the camera, position z is the camera distance (negative).
#pragma once

class CTransform3D {
public:
    CTransform3D() = default;
    CTransform3D(const CTransform3D& other) { CopyConstruct(other); }
    CTransform3D& operator=(const CTransform3D& other) {
        Assign(other);
        return *this;
    }

    void CopyConstruct(const CTransform3D& other) { Assign(other); }
    void Assign(const CTransform3D& other);

    void GetRotation(double& x, double& y, double& z) const;
    void SetRotation(double x, double y, double z);
    void GetPosition(double& x, double& y, double& z) const;
    void SetPosition(double x, double y, double z);
    void GetScale(double& x, double& y, double& z) const;
    void SetScale(double x, double y, double z);
    // One component: axis 0 x, 1 y, 2 z; other axes are ignored (get gives 0).
    double GetRotation(int axis) const;
    void SetRotation(int axis, double value);
    double GetPosition(int axis) const;
    void SetPosition(int axis, double value);
    double GetScale(int axis) const;
    void SetScale(int axis, double value);

    friend bool operator==(const CTransform3D&, const CTransform3D&) = default;

    double m_rotX = 0.0, m_rotY = 0.0, m_rotZ = 0.0;
    double m_posX = 0.0, m_posY = 0.0, m_posZ = 0.0;
    double m_scaleX = 0.0, m_scaleY = 0.0, m_scaleZ = 0.0;
};
