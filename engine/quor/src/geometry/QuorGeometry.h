#pragma once
// The abstract base of every geometry kind (the triangle mesh is the only concrete one). It
// holds what all geometries share: the change stamp that tells the acceleration structures to
// rebuild, the application's optional loader with the loaded flag, the shadow transparency,
// the vertex-colour presence flag, the application's value and the optional volume object.
//
// Only setChanged moves the stamp here; the concrete kinds call it whenever their data changes.
// Set up on the application's thread before rendering; nothing locks.

#include <cstdint>

#include "engine/quor/src/asset/QuorAsset.h"
#include "engine/quor/src/asset/QuorAssetType.h"
#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/asset/QuorTimeStampedObject.h"
#include "engine/quor/src/geometry/QuorIGeometry.h"

namespace Quor {

class Geometry : public Asset, public virtual IGeometry, public TimeStampedObject {
  public:
    struct type_t : AbstractAssetType<Geometry, Asset, "Geometry"> {};
    static const type_t mType;
    const AssetType& getType() const override { return mType; }

    ~Geometry() override;

    void setChanged() override;
    // Takes the new reference before dropping the old one; neither the loaded flag nor the
    // stamp changes.
    void setLoader(Ref<IGeometryLoader> loader) override;
    void setUserData(uint64_t value) override { mUserData = value; }
    uint64_t getUserData() override { return mUserData; }
    void setShadowOpacity(float opacity) override { mfShadowTransparency = 1.0f - opacity; }
    float getShadowTransparency() override { return mfShadowTransparency; }
    void setVertexColorPresenceFlag(bool present) override { mbVertexColorPresent = present; }
    bool getVertexColorPresenceFlag() override { return mbVertexColorPresent; }
    void setVolume(Ref<RefCountedObject> volume) override;
    Ref<RefCountedObject> getVolume() override { return mVolume; }

    // The volume object without a reference, for the hot paths; null when there is none.
    RefCountedObject* getVolumePtr() const { return mVolume.get(); }

    // Runs the loader's loadGeometry once, when there is a loader and the data is not loaded.
    // An exception from the loader passes on and leaves the geometry not loaded.
    void load();
    // Runs the loader's unloadGeometry and marks the geometry not loaded; without a loader
    // nothing changes. Reports a geometry that is not loaded and goes on.
    void unload();
    bool isLoaded() const { return mbLoaded; }

  protected:
    // Stamps the geometry with the current clock.
    Geometry();
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    void setLoaded(bool loaded) { mbLoaded = loaded; }

  private:
    Ref<IGeometryLoader> mpLoader;
    bool mbLoaded = false;
    uint64_t mUserData = 0;
    float mfShadowTransparency = 0.0f;
    bool mbVertexColorPresent = false;
    Ref<RefCountedObject> mVolume;  // declared last: dropped first
};

}  // namespace Quor
