#pragma once
// The engine object of one 3D layer as the plug-in's selector handlers drive it, and the
// factory through which they create it. The GL engine implements this interface and puts
// its factory in KivInstalledGLEngineFactory(); while the slot is empty no engine can be created,
// so the prepare handler fails and the render handler draws its red cross.
//
// Lifetime: made by the prepare and render handlers, kept in the render record's engine
// slot, destroyed by the finish handler (and by a new prepare on the same record). Every
// call that reads the record is preceded by BindRenderRecord with the call's record.
// Error codes are the internal ones (base/source/KivErrorCodes.h); calls return early
// while the code is non-zero, and may also throw kiv_exception or anything else. All
// calls come on the host's calling thread.

#include <memory>

#include "scene/source/KivMarvaneTextureKey.h"

struct RenderRecord;

class KivIGLEngine {
  public:
    // Destroys the engine with everything it owns, including the render-mode arrays that
    // it reported into the last record it was bound to.
    virtual ~KivIGLEngine() = default;

    // Binds the record, its scene, render state and display list to the engine and its
    // renderers.
    virtual void BindRenderRecord(RenderRecord* record) = 0;
    // A positive decimal value in the record's video-memory text becomes the engine's
    // video-memory size; otherwise the default stays.
    virtual void QueryVideoRAMFromMarvane() = 0;
    // Renderers, GL context, caches, marker-file switches and capability checks; reports
    // the render-mode tables into the record. A false result or a non-zero code fails.
    virtual bool Initialize(int& error) = 0;
    // One frame into the record's destination buffer or the host's view.
    virtual void RenderToPixelBuffer(int& error, const float& value) = 0;
    // Recomputes the record's shaded-mode byte.
    virtual void UpdateRenderMode() = 0;
    // The volume transfer function is uploaded again with the next frame.
    virtual void ForceUpdateTransferFunction() = 0;
    // Recomputes the clip plane from the render state's cross section.
    virtual void UpdateCrossSection(int& error) = 0;
    // Refreshes every cached copy of the host texture that the key names.
    virtual void UpdateTexture(int& error, const KivMarvaneTextureKey& key) = 0;
    // Releases all GPU resources; the engine stays usable.
    virtual void ReleaseGPUResources() = 0;
    virtual void CalculateDocumentSpaceBoundingBox(int& error) = 0;
    // Begins and ends a GL frame on the host's context; the end reads the image back into
    // the record's destination buffer when asked.
    virtual void DoBeginRender(int& error) = 0;
    virtual void DoEndRender(int& error, bool readBack) = 0;
    // Clears the code and sets the record's volume-support byte.
    virtual void CheckVolumeRenderingSupport(int& error) = 0;
};

// Builds a new engine, or returns null when it cannot; a failing construction may throw.
using KivGLEngineFactory = std::unique_ptr<KivIGLEngine> (*)();

// The process's one factory slot; null until the GL engine's library installs its factory
// at load. Tests put a scripted factory in for a while.
KivGLEngineFactory& KivInstalledGLEngineFactory();

// A new engine from the installed factory; null without one.
std::unique_ptr<KivIGLEngine> KivCreateGLEngine();
