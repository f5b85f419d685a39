#pragma once
// What the rebuild analysis keeps of the host's print preview from pass to pass: the
// preview's switches (a change of any of them rebuilds the translated scene), the print
// settings of the last call that had them, the stamp of the geometry-preview material list
// last synchronised, whether faces show their mesh-repair type, and, in tool-path mode, which
// move types have an opaque enough material.
//
// Ownership: the print settings are borrowed from the host for the pass. A plain value; host
// thread only.

#include <cstdint>

struct KivPrintSettings;

struct KivRayTracerPrintPreviewState {
    bool fIncludeFaceRepairType = false;
    bool fToolPathPreview = false;
    const KivPrintSettings* fPrintSettingsPtr = nullptr;
    bool f3DPrintPreview = false;
    bool fGeometryPreviewMaterial = false;
    bool fSeveralExtruders = false;
    bool fTwoTone = false;
    // The host's 64-bit stamp with its bits kept (std::bit_cast); compare bit for bit.
    double fGeometryPreviewMaterialStamp = -1.0;
    uint32_t fMoveTypeMask = 0;
};
