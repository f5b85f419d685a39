/*
 * Gives bridge tests two independent helpers: a ray tracer whose inner state can be read and set
 * directly, and a scoped hook on the engine's global log function. The hook works through one
 * static pointer to the living capture, so its constructor and destructor must pair up strictly.
 */
#pragma once
// Test access to the bridge's protected members, and a capture of the engine log for the
// bridge's message texts. Bridge test files add the members they read to the using-list.
//
//   BridgeProbe bridge;
//   LogCapture log;            // writelog goes here until log is destroyed
//   bridge.DoRaytrace(...);
//   EXPECT_TRUE(log.Contains("\tQUOR: Rendering...\n"));

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/source/KivLog.h"
#include "engine/gl/engine/KivGLRayTracerViewServices.h"
#include "engine/shared/KivRayTracer.h"

// Adds no state or behaviour of its own. A using-declaration can only open what a derived class
// may reach, so a member that becomes private in the bridge stops this from compiling.
class BridgeProbe : public KivRayTracer {
  public:
    BridgeProbe() : KivRayTracer(KivRayTracerViewServices()) {}
    explicit BridgeProbe(const KivIRayTracerViewServices& services) : KivRayTracer(services) {}
    using KivRayTracer::AttachFilmForPass;
    using KivRayTracer::AttachFramebufferForPass;
    using KivRayTracer::CopyFramePixelsToHost;
    using KivRayTracer::CopyHostPixelsIntoFrame;
    using KivRayTracer::fClipPlaneEnabled;
    using KivRayTracer::fDisplayListPtr;
    using KivRayTracer::fEnvironment;
    using KivRayTracer::fLastRenderSettings;
    using KivRayTracer::fPassStateWord;
    using KivRayTracer::fPrimitives;
    using KivRayTracer::fPrintPreview;
    using KivRayTracer::fQuorMeshes;
    using KivRayTracer::fRecreateTexturesAndShaders;
    using KivRayTracer::fRenderStatePtr;
    using KivRayTracer::fScenePtr;
    using KivRayTracer::fUnusable;
    using KivRayTracer::fViewLayout;
    using KivRayTracer::mpAllocedFramebuffer;
    using KivRayTracer::mpCameraTransformer;
    using KivRayTracer::mpClipper;
    using KivRayTracer::mpContext;
    using KivRayTracer::mpFramebuffer;
    using KivRayTracer::mpHiResFilm;
    using KivRayTracer::mpLightCollection;
    using KivRayTracer::mpLoResFilm;
    using KivRayTracer::mpMitchellFilm;
    using KivRayTracer::mpRenderer;
    using KivRayTracer::mpScene;
    // Meshes:
    using KivRayTracer::fFaceIDMode;
    using KivRayTracer::fGroundPlaneMesh;
    using KivRayTracer::fSceneGeometryList;
    // Materials:
    using KivRayTracer::fMaterials;
    using KivRayTracer::fMeshRepairColorScheme;
    using KivRayTracer::fSceneDataSource;
    using KivRayTracer::fTextures;
    using KivRayTracer::fVolumeNoiseParameters;
    using KivRayTracer::fWorldToUnitBoxMatrix;
    // Textures, environment and backgrounds:
    using KivRayTracer::fTexturesReleased;
};

// Collects every writelog message while it lives (one instance at a time, host thread).
class LogCapture {
  public:
    // The old function is saved before it is replaced, and the instance is registered before Write
    // can be called, so no message finds it unset. A second capture made during the first would
    // save Write as its previous function and, when destroyed, leave Active() null, so the first
    // would collect nothing more.
    LogCapture() : mPrevious(writelog) {
        Active() = this;
        writelog = &Write;
    }
    ~LogCapture() {
        writelog = mPrevious;
        Active() = nullptr;
    }
    // A copy would restore the hook and clear the active pointer a second time.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Messages() const { return mMessages; }
    // Matches a whole message, including its tabs and line end; ContainsText accepts any part of
    // one.
    bool Contains(const std::string& message) const {
        for (const std::string& m : mMessages) {
            if (m == message) return true;
        }
        return false;
    }
    bool ContainsText(const std::string& part) const {
        for (const std::string& m : mMessages) {
            if (m.find(part) != std::string::npos) return true;
        }
        return false;
    }
    void Clear() { mMessages.clear(); }

  private:
    // Returns a reference so that the constructor and destructor can set the pointer. Being a
    // static local of an inline function, it is one variable for every source file that includes
    // this header.
    static LogCapture*& Active() {
        static LogCapture* active = nullptr;
        return active;
    }
    // Static because the log hook carries no object; the instance is found through Active(). The
    // attribute lets the compiler check arguments against the format.
    __attribute__((format(printf, 1, 2))) static void Write(const char* format, ...) {
        // Longer messages are cut to 2,047 characters plus the terminator, so Contains cannot
        // match their full text.
        char text[2048];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        if (Active() != nullptr) Active()->mMessages.emplace_back(text);
    }

    KivLogFunction mPrevious;
    std::vector<std::string> mMessages;
};
