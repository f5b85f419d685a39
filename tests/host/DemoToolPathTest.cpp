// The built-in 3D-print preview through PluginMain: the vase's tool path is drawn in its
// extruders' colours in place of the print bed it hangs on, and the host's blocks come back.

#include "host/DemoToolPath.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/print/KivPrinterCode.h"
#include "engine/print/KivPrinterCodeMoveCommands.h"
#include "engine/print/KivPrinterCodeTraverser.h"
#include "host/FrameRenderer.h"
#include "host/HostLayer.h"
#include "host/HostMemory.h"
#include "host/HostProgress.h"
#include "host/HostTextures.h"
#include "host/MarvanePlugin.h"

namespace {

using namespace marvane_host;

// Counts the filament sequences by move type and extruder.
class SequenceCount : public KivPrinterCodeTraverser {
  public:
    using KivPrinterCodeTraverser::OnCommand;
    int travel = 0;
    std::set<int> extruders;
    bool OnCommand(KivPrinterCodeCommand*) override { return true; }
    bool OnCommand(KivPrinterCodeMoveSequenceCommandFDM* sequence) override {
        if (sequence->fMoveType == 1)
            ++travel;
        else
            extruders.insert(sequence->fExtruder);
        return true;
    }
};

}  // namespace

TEST(DemoToolPath, TheVaseIsPrintedByTwoExtrudersWithTravelMoves) {
    DemoToolPath toolPath;
    SequenceCount count;
    ASSERT_NE(toolPath.Code(), nullptr);
    toolPath.Code()->TraverseCode(&count);
    EXPECT_GT(count.travel, 10);
    EXPECT_EQ(count.extruders, (std::set<int>{0, 1}));
}

TEST(DemoToolPath, PreviewDrawsTheRoadsInsteadOfTheBedThroughPluginMain) {
    ResetCancel();
    const ScopedHostMemoryHooks hooks;
    const HostMemoryCounts before = HostMemoryCountsNow();
    {
        std::string error;
        const std::unique_ptr<MarvanePlugin> plugin =
            MarvanePlugin::Load(MarvanePlugin::DefaultPath(), error);
        ASSERT_NE(plugin, nullptr) << error;
        DemoToolPath toolPath;
        HostScene scene;
        HostTextureStore textures;
        ASSERT_TRUE(toolPath.AddToScene(scene, error)) << error;
        ASSERT_TRUE(scene.Finish(error)) << error;
        ASSERT_TRUE(toolPath.AttachTo(scene));
        EXPECT_EQ(toolPath.Code(), nullptr);

        HostLayer layer(*plugin, true);
        ASSERT_EQ(layer.Handshake(), 0);
        RenderOptions options;
        options.width = 96;
        options.height = 64;
        options.passes = 2;
        options.camera = DemoToolPath::Camera();
        options.printPreview = toolPath.Preview();
        const RenderOutcome outcome = RenderFrame(layer, scene, textures, options);
        ASSERT_TRUE(outcome.succeeded) << outcome.error;
        // The vase's wall, in the first extruder's orange, below the middle.
        const uint8_t* wall = outcome.picture.At(48, 44);
        EXPECT_EQ(wall[3], 255);
        EXPECT_GT(wall[0], 2 * wall[2]);
        EXPECT_GT(wall[0], wall[1]);
        // The bed would fill the lower corners; the preview leaves them clear.
        EXPECT_EQ(outcome.picture.At(2, 61)[3], 0);
        EXPECT_EQ(outcome.picture.At(93, 61)[3], 0);
        EXPECT_EQ(layer.Finish(), 0);
    }
    const HostMemoryCounts after = HostMemoryCountsNow();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks) << "blocks taken and not given back";
}
