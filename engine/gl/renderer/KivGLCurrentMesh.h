#pragma once
// What the renderer knows of the mesh being drawn, for the face-ID filter, the material
// switch and the surface shader: where the face-ID filter list stands, vertex colours, the
// shadow opacity and mask weight of its node's visibility mask, a mirrored node matrix.
//
// Ownership: a plain record owned by value by the renderer; set per mesh by mesh drawing and
// the cached-geometry material switcher. Threads: host thread only. Errors: none.

#include <cstdint>

struct KivGLCurrentMesh {
    // Index into the render state's face-ID filter list while face IDs are validated; back
    // to 0 with the GL matrices and at the start of every scene or section walk.
    int32_t fFaceIDListCursor = 0;
    bool fMeshHasVertexColors = false;
    // The mesh's shadow opacity when value 2 of its node mask is set, else 0.
    float fMeshShadowOpacity = 0.0f;
    // 1 when value 4 of its node mask is set, else 0.
    float fMeshMaskWeight = 0.0f;
    // The node matrix has a negative 3x3 determinant.
    bool fMeshMirrored = false;
};
