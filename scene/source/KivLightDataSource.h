#pragma once
// The scene's lights as the render core's light data sources. Each data source wraps one
// host light in place (a borrowed pointer) when the light's kind is supported (spot, point,
// infinite, image-based) and null otherwise; the light caches downcast entries to reach the
// light. The list carries the light tally that shader generation needs.
//
// A light data source's hash is the constant "constant-hash-kiv-light": a light never
// reports a change itself. The list's hash is set by the scene adapter from the collected
// lights and the tally.

#include "engine/rendercore/source/datasources/TulILightDataSource.h"
#include "engine/rendercore/source/datasources/TulILightDataSourceList.h"
#include "engine/rendercore/source/signatures/KivLightTally.h"

struct KivLight;

inline constexpr const char* kKivConstantLightHash = "constant-hash-kiv-light";

// Spot, point, infinite and image-based lights get data sources; other kinds do not.
bool KivLightKindSupported(const KivLight* light);

class KivLightDataSourceImplementation : public TulILightDataSource {
  public:
    // The unique id is the MD5 hex of the light's 36-character unique id (empty for a null
    // light).
    explicit KivLightDataSourceImplementation(const KivLight* light);

    void UpdateHash() override;

    const KivLight* GetKivLight() const { return mLight; }
    // Re-points at light by the same kind rule; the unique id stays.
    void UpdateWithKivLight(const KivLight* light);

  private:
    const KivLight* mLight = nullptr;
};

class KivLightListDataSourceImplementation : public TulILightDataSourceList {
  public:
    void UpdateHash() override {}

    KivLightTally GetLightTally() const { return mTally; }
    void SetLightTally(const KivLightTally& tally) { mTally = tally; }
    // Re-points entry i at light by the kind rule when 0 <= i < the entry count and entry i
    // is a KivLightDataSourceImplementation; otherwise nothing. Never throws.
    void UpdateLight(int i, const KivLight* light) noexcept;

  private:
    KivLightTally mTally;
};
