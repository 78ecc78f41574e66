// A perspective view of the scene; the main camera is the enabled one tagged "MainCamera" (else the first enabled).
#pragma once

#include "platform/core/Color.h"
#include "platform/core/Matrix4x4.h"
#include "platform/core/Vector2.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Component.h"

enum class CameraClearFlags { Skybox, SolidColor };
enum class AntiAliasing { None, FXAA, SMAA };  // SMAA: multisampled scene plus FXAA, the higher-quality option

class Camera final : public Component {
public:
    float fieldOfView = 60;   // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    float depth = 0;          // the highest depth among equals wins the main view
    AntiAliasing antialiasing = AntiAliasing::None;
    bool postProcessing = true;

    static Camera* main();

    // Screen size in pixels of the view this camera renders to (the window, or 1920x1080 without one).
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    // Pixels from the bottom left; z is the distance in front of the camera (negative behind it).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // The ray from the camera through a screen point (pixels from the bottom left).
    void ScreenPointToRay(const Vector2& screen, Vector3& origin, Vector3& direction) const;
    void ViewportPointToRay(const Vector2& viewport, Vector3& origin, Vector3& direction) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnKilled() override;

private:
    bool registered = false;
};
