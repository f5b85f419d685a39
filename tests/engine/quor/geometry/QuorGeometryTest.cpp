/*
 * These cases check what a geometry does for itself, using a triangle mesh as the concrete type:
 * its initial state, its plain setters, the references it holds and its loading state. A counting
 * loader records each request and can be told to throw, so the tests see when load and unload
 * reach it and what state is left behind. Complaints about wrong use are read from the captured
 * log.
 */
#include "engine/quor/src/geometry/QuorGeometry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/quor/src/asset/QuorRef.h"
#include "engine/quor/src/geometry/QuorTriangleMesh.h"
#include "tests/engine/quor/asset/QuorLogCapture.h"

namespace {

using Quor::IGeometry;
using Quor::Ref;
using quor_test::LogCapture;

class CountingLoader : public Quor::IGeometryLoader {
  public:
    void loadGeometry(Ref<IGeometry> geometry) override {
        // Counted before the throw, so a failed attempt is included.
        ++mnLoads;
        mpSeen = geometry.get();
        if (mbThrow) throw std::runtime_error("disk gone");
    }
    void unloadGeometry(Ref<IGeometry> geometry) override {
        ++mnUnloads;
        mpSeen = geometry.get();
    }
    int mnLoads = 0;
    int mnUnloads = 0;
    bool mbThrow = false;
    // A raw pointer on purpose: a Ref would raise the mesh's reference count, which the tests
    // expect to be back at 1 after loading.
    IGeometry* mpSeen = nullptr;
};

class Counted : public Quor::RefCountedObject {};

TEST(QuorGeometry, ANewGeometryIsOpaqueUncolouredWithoutVolumeAndNotLoaded) {
    Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
    EXPECT_EQ(mesh->getShadowTransparency(), 0.0f);
    EXPECT_FALSE(mesh->getVertexColorPresenceFlag());
    EXPECT_FALSE(mesh->getVolume());
    EXPECT_FALSE(mesh->isLoaded());
    EXPECT_STREQ(mesh->getType().name(), "TriangleMesh");
    EXPECT_STREQ(mesh->getType().parent().name(), "Geometry");
    // The base type takes part in the type chain but creates no object.
    EXPECT_EQ(Quor::Geometry::mType.create(), nullptr);
}

TEST(QuorGeometry, StoresOneMinusTheShadowOpacityUnclamped) {
    Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
    // 2 and -1 lie outside the usual range and must come back as -1 and 2, which a clamp to 0..1
    // would change.
    for (float opacity : {0.25f, 2.0f, -1.0f, 1.0f}) {
        mesh->setShadowOpacity(opacity);
        EXPECT_EQ(mesh->getShadowTransparency(), 1.0f - opacity) << opacity;
    }
    // The value needs all 64 bits, so a narrower field would lose its upper half.
    mesh->setUserData(0xfeedface12345678ull);
    EXPECT_EQ(mesh->getUserData(), 0xfeedface12345678ull);
    mesh->setVertexColorPresenceFlag(true);
    EXPECT_TRUE(mesh->getVertexColorPresenceFlag());
}

TEST(QuorGeometry, HoldsItsVolumeAndLoaderByReference) {
    Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
    Ref<Counted> volume(new Counted);
    mesh->setVolume(volume);
    EXPECT_EQ(volume->getReferenceCount(), 2u);
    EXPECT_EQ(mesh->getVolume().get(), volume.get());
    EXPECT_EQ(mesh->getVolumePtr(), volume.get());
    mesh->setVolume(nullptr);
    EXPECT_EQ(volume->getReferenceCount(), 1u);

    // Setting the loader it already holds keeps it alive.
    auto* loader = new CountingLoader;
    // The temporary Ref ends with the statement, leaving the mesh as sole owner; the raw pointer
    // is valid only as long as the mesh keeps the loader.
    mesh->setLoader(Ref<Quor::IGeometryLoader>(loader));
    EXPECT_EQ(loader->getReferenceCount(), 1u);
    // A count of 2 afterwards would mean the setter took a new reference without dropping the old
    // one.
    mesh->setLoader(Ref<Quor::IGeometryLoader>(loader));
    EXPECT_EQ(loader->getReferenceCount(), 1u);
}

TEST(QuorGeometry, LoadsThroughTheLoaderOnceAndUnloadsAgain) {
    LogCapture log;
    Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
    mesh->load();  // no loader: nothing happens
    EXPECT_FALSE(mesh->isLoaded());

    Ref<CountingLoader> loader(new CountingLoader);
    mesh->setLoader(loader);
    mesh->load();
    mesh->load();
    EXPECT_EQ(loader->mnLoads, 1);
    EXPECT_EQ(loader->mpSeen, static_cast<IGeometry*>(mesh.get()));
    EXPECT_TRUE(mesh->isLoaded());
    // The Ref handed to the loader is gone again, so loading leaves no lasting reference to the
    // mesh.
    EXPECT_EQ(mesh->getReferenceCount(), 1u);

    mesh->unload();
    EXPECT_EQ(loader->mnUnloads, 1);
    EXPECT_FALSE(mesh->isLoaded());
    EXPECT_EQ(log.text(), "");
    // Unloading cleared the flag, so this load reaches the loader again.
    mesh->load();
    EXPECT_EQ(loader->mnLoads, 2);

    // Unloading what is not loaded is reported, and the loader is still asked.
    mesh->unload();
    mesh->unload();
    EXPECT_NE(log.text().find("[ mbLoaded ]"), std::string::npos);
    // One unload from above plus the two just made, the second of which found nothing loaded.
    EXPECT_EQ(loader->mnUnloads, 3);
}

TEST(QuorGeometry, UnloadWithoutALoaderKeepsTheDataLoaded) {
    LogCapture log;
    Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
    float positions[3] = {};
    // Supplying a vertex stream marks the mesh as loaded without any loader.
    mesh->setVertexStream(Quor::eVertexPosition, 3, Quor::FLOAT, positions, 0);
    ASSERT_TRUE(mesh->isLoaded());
    // With no loader to bring the data back, unload leaves the flag set and logs nothing.
    mesh->unload();
    EXPECT_TRUE(mesh->isLoaded());
    EXPECT_EQ(log.text(), "");
}

TEST(QuorGeometry, AThrowingLoaderLeavesTheGeometryNotLoaded) {
    Ref<Quor::TriangleMesh> mesh(new Quor::TriangleMesh);
    Ref<CountingLoader> loader(new CountingLoader);
    loader->mbThrow = true;
    mesh->setLoader(loader);
    // The exception passes through load to the caller; the flag must end up false, or the retry
    // below would be skipped.
    EXPECT_THROW(mesh->load(), std::runtime_error);
    EXPECT_FALSE(mesh->isLoaded());
    // The reference passed to the loader is released during unwinding too.
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    loader->mbThrow = false;
    // The mesh still holds its loader after the failure, so a plain second call succeeds.
    mesh->load();
    EXPECT_TRUE(mesh->isLoaded());
}

}  // namespace
