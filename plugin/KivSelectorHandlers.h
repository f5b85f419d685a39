#pragma once
// The handlers of the host's selectors. Each takes the internal error code by reference
// and the call's render record (null when the host gave none; never read for the about
// box). Unless a handler says otherwise, a missing record or a missing engine makes it do
// nothing, leaving the code at 0. Every handler that calls the engine with the record
// binds the record first. Handlers may throw; Dispatch turns that into a result code.
//
// The engine of a record lives in its engine slot (KivIGLEngine, state/source/
// KivIGLEngine.h) from a successful prepare to the finish selector.

#include <cstdint>

struct RenderRecord;

enum class KivSelector : int32_t {
    About = 0,
    Prepare3DRenderer = 100,
    Render = 101,
    Finish3DRenderer = 102,
    SetRenderMode = 106,
    SetCrossSection = 107,
    UpdateTexture = 114,
    ReleaseResources = 116,
    GetScreenBBox = 118,
    BeginRender = 119,
    EndRender = 120,
    QueryVolumeRenderingCapability = 122,
    Handshake = 123,
};

// Runs the selector's handler; unknown selectors, and the handshake itself, do nothing.
void KivRunSelectorHandler(int32_t selector, int& error, RenderRecord* record);

// Builds and initialises a new engine for the record and stores it in the engine slot;
// an engine already there is destroyed first. True when an engine was created. A false
// Initialize with code 0, or no engine factory, leaves the code at 0.
bool DoPrepare3DRenderer(int& error, RenderRecord* record);
// Renders a frame, creating the engine first when the slot is empty; when none can be
// created, draws the red cross into the destination buffer instead.
void DoRender(int& error, RenderRecord* record);
// Destroys the engine and clears the slot, without binding the record.
void DoFinish3DRenderer(int& error, RenderRecord* record);
void DoSetRenderMode(int& error, RenderRecord* record);
void DoRendererSetCrossSection(int& error, RenderRecord* record);
// Refreshes the host texture that the render state's texture key names.
void DoUpdate3DTexture(int& error, RenderRecord* record);
void DoReleaseResources(int& error, RenderRecord* record);
void DoGetScreenBBox(int& error, RenderRecord* record);
// Without record, destination pixels or engine the code becomes out-of-memory.
void DoBeginRender(int& error, RenderRecord* record);
// Without record, destination pixels or engine nothing happens.
void DoEndRender(int& error, RenderRecord* record);
void DoQueryVolumeRenderingCapability(int& error, RenderRecord* record);

// Entry points that no selector reaches; they do nothing.
void DoUpdateTransferFunction(RenderRecord* record);
void DoSetGLContext(RenderRecord* record);
void DetermineLocalPath(const char* path);
