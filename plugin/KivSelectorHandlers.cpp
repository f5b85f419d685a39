/*
 * Routes each selector to its handler and manages the engine that a render record holds. The
 * record's slot is a raw pointer that owns the engine: prepare fills it, finish empties it, and
 * render fills it on demand. Most handlers fetch the engine through one helper that also binds the
 * record, and do nothing when it yields null. Errors travel through the caller's code, which no
 * handler resets to zero itself.
 */
#include "plugin/KivSelectorHandlers.h"

#include <memory>
#include <new>

#include "base/math/KivScalarFunctions.h"
#include "base/source/KivErrorCodes.h"
#include "base/source/KivLog.h"
#include "plugin/KivAboutBox.h"
#include "plugin/KivRedCross.h"
#include "plugin/PluginMain.h"
#include "scene/source/KivMarvaneTextureKey.h"
#include "state/source/KivIGLEngine.h"
#include "state/source/RenderRecord.h"

namespace {

// A null record and an empty slot both give null, so callers need a single test for the two cases.
KivIGLEngine* EngineOf(const RenderRecord* record) {
    return record != nullptr ? static_cast<KivIGLEngine*>(record->engine) : nullptr;
}

// The engine bound to the call's record, or null when there is no record or no engine.
KivIGLEngine* BoundEngine(RenderRecord* record) {
    KivIGLEngine* engine = EngineOf(record);
    if (engine != nullptr) engine->BindRenderRecord(record);
    return engine;
}

void LogFrameOutOfMemory() {
    writelog("ERROR: the frame ran out of memory; the buffer is left as it was.\n");
}

// Takes ownership back from the raw slot. The slot is cleared while the engine is still alive,
// because the unique_ptr deletes it only at the end of the scope; an empty slot is harmless.
void DestroyEngineInSlot(RenderRecord& record) {
    std::unique_ptr<KivIGLEngine> engine(EngineOf(&record));
    record.engine = nullptr;
}

// The one texture key of the update selector, kept for the life of the process.
KivMarvaneTextureKey& UpdateTextureKey() {
    static KivMarvaneTextureKey key;
    return key;
}

// The prepare selector reports a creation that failed without a code of its own as a
// failure; the render selector's creation keeps the code as the engine left it.
void HandlePrepare(int& error, RenderRecord* record) {
    // If Initialize answers false with code 0, DoPrepare3DRenderer returns false with 0 and the
    // host gets kKivErrFailure; a code already set is kept. A null record fails the first test and
    // leaves the code alone.
    if (record != nullptr && !DoPrepare3DRenderer(error, record) && error == kKivNoError)
        error = kKivErrFailure;
}

}  // namespace

void KivRunSelectorHandler(int32_t selector, int& error, RenderRecord* record) {
    switch (static_cast<KivSelector>(selector)) {
        case KivSelector::About:
            DoAbout();
            break;
        case KivSelector::Prepare3DRenderer:
            HandlePrepare(error, record);
            break;
        case KivSelector::Render:
            DoRender(error, record);
            break;
        case KivSelector::Finish3DRenderer:
            DoFinish3DRenderer(error, record);
            break;
        case KivSelector::SetRenderMode:
            DoSetRenderMode(error, record);
            break;
        case KivSelector::SetCrossSection:
            DoRendererSetCrossSection(error, record);
            break;
        case KivSelector::UpdateTexture:
            DoUpdate3DTexture(error, record);
            break;
        case KivSelector::ReleaseResources:
            DoReleaseResources(error, record);
            break;
        case KivSelector::GetScreenBBox:
            DoGetScreenBBox(error, record);
            break;
        case KivSelector::BeginRender:
            DoBeginRender(error, record);
            break;
        case KivSelector::EndRender:
            DoEndRender(error, record);
            break;
        case KivSelector::QueryVolumeRenderingCapability:
            DoQueryVolumeRenderingCapability(error, record);
            break;
        case KivSelector::Handshake:
        // The enum has a fixed underlying type, so any 32-bit selector can be cast to it; a value
        // without a case, such as 105, lands here.
        default:
            break;
    }
}

bool DoPrepare3DRenderer(int& error, RenderRecord* record) {
    if (record == nullptr) return false;
    // These hooks are process-wide, so every prepare replaces them with those of its own record,
    // before the old engine is destroyed and the new one is built.
    g3DMallocFunction = record->allocationHook;
    g3DFreeFunction = record->releaseHook;
    startTime = GetTimeAsDouble();
    // Destroying first means that a failed or throwing creation leaves an empty slot, not a stale
    // engine.
    DestroyEngineInSlot(*record);

    std::unique_ptr<KivIGLEngine> engine = KivCreateGLEngine();
    bool initialized = false;
    if (engine != nullptr) {
        // The engine needs its record before the video memory query and Initialize run.
        engine->BindRenderRecord(record);
        engine->QueryVideoRAMFromMarvane();
        initialized = engine->Initialize(error);
    }
    // All three conditions count: a code that was nonzero on entry and that Initialize leaves in
    // place also fails the creation, even when Initialize answers true.
    if (engine != nullptr && error == kKivNoError && initialized) {
        engine->BindRenderRecord(record);
        record->engineReady[0] = 1;
        record->engineReady[1] = 1;
        record->shadedMode = 1;
        engine->UpdateCrossSection(error);
        if (error == kKivNoError) {
            // The slot receives the engine only after the cross-section update has succeeded.
            // Until then the unique_ptr owns it, so an early failure or an exception deletes it.
            // From here on DestroyEngineInSlot is what frees it.
            record->engine = engine.release();
            writelog(
                "======================= KivGLEngine() Instantiation/Initialization "
                "(DoPrepare3DRenderer()) Is Successful! =======================\n");
            return true;
        }
    }
    record->engine = nullptr;
    engine.reset();
    writelog("+++!!! ERROR: DoPrepare3DRenderer() FAILED, engine not created. +++\n");
    return false;
}

void DoRender(int& error, RenderRecord* record) {
    if (record == nullptr) return;
    if (EngineOf(record) == nullptr) {
        writelog("Marvane3DEngine::DoRender() got called, but engine is not created yet.\n");
        writelog("Attempting to create new engine.\n");
        // The result is ignored because the slot is read again below, which covers both an engine
        // that was already there and one just created. A code set by a failed creation stays set
        // when the cross is drawn.
        DoPrepare3DRenderer(error, record);
    }
    KivIGLEngine* engine = EngineOf(record);
    if (engine == nullptr) {
        writelog("ERROR:Marvane3DEngine::DoRender() got called, engine creation failed!!!.\n");
        writelog("ERROR:Putting red 'X' into the buffer and bailing!\n");
        KivDrawRedCross(record->destination);
        return;
    }
    frameStartTime = GetTimeAsDouble();
    // A request the frame cannot allocate for ends it before its readback, so the host's
    // buffer is as it was; the code says that memory ran out, and the engine's caches stay
    // usable for the next frame.
    try {
        // Binding is repeated for each frame, since the engine may have been prepared or last used
        // with a different record.
        engine->BindRenderRecord(record);
        engine->RenderToPixelBuffer(error, 0.0f);
    } catch (const std::bad_alloc&) {
        LogFrameOutOfMemory();
        error = kKivErrOutOfMemory;
    } catch (KivErrorCode thrown) {
        // The matrix stacks throw the bare code when they cannot grow.
        if (thrown != kKivErrOutOfMemory) throw;
        LogFrameOutOfMemory();
        error = kKivErrOutOfMemory;
    }
}

void DoFinish3DRenderer(int&, RenderRecord* record) {
    if (record != nullptr) DestroyEngineInSlot(*record);
}

void DoSetRenderMode(int&, RenderRecord* record) {
    if (KivIGLEngine* engine = BoundEngine(record)) {
        engine->UpdateRenderMode();
        engine->ForceUpdateTransferFunction();
    }
}

void DoRendererSetCrossSection(int& error, RenderRecord* record) {
    if (KivIGLEngine* engine = BoundEngine(record)) engine->UpdateCrossSection(error);
}

void DoUpdate3DTexture(int& error, RenderRecord* record) {
    if (KivIGLEngine* engine = BoundEngine(record)) {
        KivMarvaneTextureKey& key = UpdateTextureKey();
        // The shared key is rewritten from this record on each call, so nothing may rely on its
        // content from an earlier update.
        key.MakeDefaultMarvaneTextureKey(record->state.textureKeyID, record->state.textureKeyName);
        engine->UpdateTexture(error, key);
    }
}

void DoReleaseResources(int&, RenderRecord* record) {
    if (KivIGLEngine* engine = BoundEngine(record)) {
        writelog("*********** DoReleaseResources() Call *****************\n");
        engine->ReleaseGPUResources();
        writelog("*********** DoReleaseResources() Call Done ************\n");
    }
}

void DoGetScreenBBox(int& error, RenderRecord* record) {
    if (KivIGLEngine* engine = BoundEngine(record))
        engine->CalculateDocumentSpaceBoundingBox(error);
}

void DoBeginRender(int& error, RenderRecord* record) {
    // Uses EngineOf, not BoundEngine, so the engine keeps whichever record was bound last. A null
    // record gives a null engine, and the || then stops before record->destination is read; the
    // order of the two tests matters.
    KivIGLEngine* engine = EngineOf(record);
    if (engine == nullptr || record->destination.pixels == nullptr) {
        error = kKivErrOutOfMemory;
        return;
    }
    engine->DoBeginRender(error);
}

void DoEndRender(int& error, RenderRecord* record) {
    KivIGLEngine* engine = EngineOf(record);
    // The same order of tests guards the null record here, but the code is left as it came in.
    if (engine == nullptr || record->destination.pixels == nullptr) return;
    engine->DoEndRender(error, true);
}

void DoQueryVolumeRenderingCapability(int& error, RenderRecord* record) {
    if (KivIGLEngine* engine = BoundEngine(record)) engine->CheckVolumeRenderingSupport(error);
}

void DoUpdateTransferFunction(RenderRecord*) {}

void DoSetGLContext(RenderRecord*) {}

void DetermineLocalPath(const char*) {}
