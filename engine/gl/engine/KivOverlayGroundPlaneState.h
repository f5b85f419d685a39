#pragma once
// What the overlay's ground plane keeps between frames: its grid program, the auxiliary
// texture slot, the printer settings of the bound record, whether the camera was below the
// ground at the last test, and the print volume's size along the world axes in millimetres
// from the last ground drawn.
//
// A record owned by the overlay renderer, by value. It owns the program and the texture
// (made on first use, deleted by ReleaseGPUResources in the current context) and borrows the
// printer settings from the record bound for the frame. Host thread only. Nothing here fails.

#include "base/math/GmlVector.h"
#include "opengl_core/KivGLNames.h"

struct KivPrintSettings;

struct alignas(16) KivOverlayGroundPlaneState {
    // The grid program built from the host's sources unless it exists; whether it does.
    bool MakeProgram();
    void ReleaseGPUResources();

    unsigned program = kInvalidGLName;
    unsigned auxiliaryTexture = kInvalidGLName;
    const KivPrintSettings* printSettings = nullptr;
    bool cameraBelow = false;
    gml::Vector4f printVolumeSize{0.0f, 0.0f, 0.0f, 0.0f};
};
