#pragma once
// The built-in 3D-print preview: a small vase as a printer's tool path, the way a slicer
// would hand it over. Its solid base is printed in concentric rings by the second extruder,
// with a travel move between rings; its wall is one continuous spiral by the first
// extruder, rising a layer per turn, reached by a last travel move. The path hangs on the
// scene's print bed, a 200 mm square at 10 mm a world unit, Y up; the preview draws the
// path instead of the bed.
//
// Once attached, the scene owns the tool path; the print settings stay here and must outlive
// every render of the preview.

#include <memory>
#include <string>

#include "host/FrameRenderer.h"
#include "host/HostScene.h"

class KivPrinterCode;
struct KivPrintSettings;

namespace marvane_host {

class DemoToolPath {
  public:
    DemoToolPath();
    ~DemoToolPath();
    DemoToolPath(const DemoToolPath&) = delete;
    DemoToolPath& operator=(const DemoToolPath&) = delete;

    // Adds the print bed, its material, the travel moves' material and the lights; the
    // caller finishes the scene and then attaches the path.
    bool AddToScene(HostScene& scene, std::string& error);
    // Hands the path to the finished scene, on its bed mesh; false when it has no bed.
    bool AttachTo(HostScene& scene);

    PrintPreview Preview() const;
    // The path until it is attached, else null.
    KivPrinterCode* Code() { return mCode.get(); }
    static HostCamera Camera();

  private:
    void BuildVase();

    std::unique_ptr<KivPrintSettings> mSettings;
    std::unique_ptr<KivPrinterCode> mCode;
    int32_t mBedMesh = -1;
    int32_t mTravelMaterial = -1;
};

}  // namespace marvane_host
