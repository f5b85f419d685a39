#pragma once
// A host for the plug-in tests: it loads the built library by path, finds PluginMain by
// name as the application does, and calls it with a real parameter block, render record
// (a fresh render state with default settings, not yet stamped by the handshake), data
// slot and result word.
//
// Also a scripted engine: it records every call the handlers make, can fail or throw at
// any of them, and counts live engines, so that the tests see what the handlers do with
// an engine without the GL engine itself. Installing it fills the engine factory slot for
// the scope's life; the GL engine's factory fills it otherwise.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/PlatformHandles.h"
#include "state/source/KivIGLEngine.h"
#include "state/source/KivPluginData.h"
#include "state/source/KivPluginParameterBlock.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStateInit.h"
#include "state/source/RenderRecord.h"

using PluginMainFunction = void (*)(int16_t selector, KivPluginParameterBlock* parameters,
                                    intptr_t* data, int16_t* result);

// The library, loaded once for the test program.
class PluginLibrary {
  public:
    static PluginLibrary& Get() {
        static PluginLibrary library;
        return library;
    }
    PluginMainFunction Entry() const { return mEntry; }
    const char* Error() const { return mError.c_str(); }

  private:
    PluginLibrary() {
        mHandle = dlopen(MARVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (mHandle == nullptr) {
            mError = dlerror();
            return;
        }
        mEntry = reinterpret_cast<PluginMainFunction>(dlsym(mHandle, "PluginMain"));
        if (mEntry == nullptr) mError = dlerror();
    }
    ~PluginLibrary() {
        if (mHandle != nullptr) dlclose(mHandle);
    }

    void* mHandle = nullptr;
    PluginMainFunction mEntry = nullptr;
    std::string mError;
};

inline constexpr int16_t kUnwritten = 0x7777;
inline constexpr int32_t kHandshake = 123;

class TestHost {
  public:
    TestHost()
        : record(std::make_unique<RenderRecord>()),
          parameters(std::make_unique<KivPluginParameterBlock>()) {
        InitializeRenderState(record->state);
        InitializeRenderSettings(record->state.settings);
        parameters->record = record.get();
    }
    ~TestHost() {
        if (record->engine != nullptr && record->version == kKivHandshakeVersion) Call(102);
        if (data != 0) PlatformDisposeHandle(reinterpret_cast<PlatformHandle>(data));
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The result word after the call; kUnwritten when the plug-in left it alone.
    int16_t Call(int32_t selector) {
        result = kUnwritten;
        PluginLibrary::Get().Entry()(static_cast<int16_t>(selector), parameters.get(), &data,
                                     &result);
        return result;
    }
    int16_t Handshake() { return Call(kHandshake); }

    PlatformHandle DataHandle() const { return reinterpret_cast<PlatformHandle>(data); }
    const KivPluginData* Data() const {
        return data != 0 ? reinterpret_cast<const KivPluginData*>(*DataHandle()) : nullptr;
    }

    std::unique_ptr<RenderRecord> record;
    std::unique_ptr<KivPluginParameterBlock> parameters;
    intptr_t data = 0;
    int16_t result = kUnwritten;
};

// What the scripted engines do and what happened to them.
struct EngineScript {
    std::vector<std::string> calls;
    std::map<std::string, int> codes;  // call name -> error code it sets
    std::string throwAt;               // call name at which thrower runs
    std::function<void()> thrower;
    bool initializeResult = true;
    int live = 0;
    int constructed = 0;
    RenderRecord* lastBound = nullptr;
    KivMarvaneTextureKey lastKey;
    float lastRenderValue = -1.0f;
    bool lastReadBack = false;

    static EngineScript& Current() {
        static EngineScript script;
        return script;
    }
};

class ScriptedEngine final : public KivIGLEngine {
  public:
    ScriptedEngine() {
        ++Script().constructed;
        Step("Construct");
        ++Script().live;
    }
    ~ScriptedEngine() override {
        --Script().live;
        Script().calls.push_back("Destroy");
    }

    void BindRenderRecord(RenderRecord* record) override {
        Script().lastBound = record;
        Step("Bind");
    }
    void QueryVideoRAMFromMarvane() override { Step("QueryVideoRAM"); }
    bool Initialize(int& error) override {
        Step("Initialize", &error);
        return Script().initializeResult;
    }
    void RenderToPixelBuffer(int& error, const float& value) override {
        Script().lastRenderValue = value;
        Step("Render", &error);
    }
    void UpdateRenderMode() override { Step("UpdateRenderMode"); }
    void ForceUpdateTransferFunction() override { Step("ForceUpdateTransferFunction"); }
    void UpdateCrossSection(int& error) override { Step("UpdateCrossSection", &error); }
    void UpdateTexture(int& error, const KivMarvaneTextureKey& key) override {
        Script().lastKey = key;
        Step("UpdateTexture", &error);
    }
    void ReleaseGPUResources() override { Step("ReleaseGPUResources"); }
    void CalculateDocumentSpaceBoundingBox(int& error) override { Step("ScreenBBox", &error); }
    void DoBeginRender(int& error) override { Step("BeginRender", &error); }
    void DoEndRender(int& error, bool readBack) override {
        Script().lastReadBack = readBack;
        Step("EndRender", &error);
    }
    void CheckVolumeRenderingSupport(int& error) override { Step("VolumeSupport", &error); }

  private:
    static EngineScript& Script() { return EngineScript::Current(); }
    static void Step(const char* name, int* error = nullptr) {
        EngineScript& script = Script();
        script.calls.push_back(name);
        if (error != nullptr) {
            const auto code = script.codes.find(name);
            if (code != script.codes.end()) *error = code->second;
        }
        if (script.throwAt == name && script.thrower) script.thrower();
    }
};

// Installs the scripted engine's factory, with a fresh script, for the scope's life; the GL
// engine's own factory is back afterwards.
class ScopedScriptedEngines {
  public:
    ScopedScriptedEngines() : mSaved(KivInstalledGLEngineFactory()) {
        EngineScript::Current() = EngineScript{};
        KivInstalledGLEngineFactory() = &Make;
    }
    ~ScopedScriptedEngines() { KivInstalledGLEngineFactory() = mSaved; }
    ScopedScriptedEngines(const ScopedScriptedEngines&) = delete;
    ScopedScriptedEngines& operator=(const ScopedScriptedEngines&) = delete;

    EngineScript& Script() const { return EngineScript::Current(); }

  private:
    static std::unique_ptr<KivIGLEngine> Make() { return std::make_unique<ScriptedEngine>(); }
    KivGLEngineFactory mSaved;
};

// Empties the engine factory slot for the scope's life, so that no engine can be created.
class ScopedNoEngineFactory {
  public:
    ScopedNoEngineFactory() : mSaved(KivInstalledGLEngineFactory()) {
        KivInstalledGLEngineFactory() = nullptr;
    }
    ~ScopedNoEngineFactory() { KivInstalledGLEngineFactory() = mSaved; }
    ScopedNoEngineFactory(const ScopedNoEngineFactory&) = delete;
    ScopedNoEngineFactory& operator=(const ScopedNoEngineFactory&) = delete;

  private:
    KivGLEngineFactory mSaved;
};
