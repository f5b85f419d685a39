#pragma once
// How the cameras read and write the lanes of a ray packet: sample positions per lane, and the
// four-row fields (start, direction, lens point) lane by lane as whole vectors. Every lane a
// camera writes gets all four rows; the tile loop reads only x, y and z.

#include "engine/quor/src/Math/QuorFloat4.h"
#include "engine/quor/src/renderers/defaultraytracer/QuorRayPacketQueryContext.h"

namespace Quor {

class CameraPacketRows {
  public:
    explicit CameraPacketRows(RayPacketQueryContext& packet) : mPacket(packet) {}

    float sampleX(int lane) const { return mPacket.mvSampleX[lane]; }
    float sampleY(int lane) const { return mPacket.mvSampleY[lane]; }

    void setStart(int lane, const float4& v) { SetLane(mPacket.mvStart, lane, v); }
    void setDirection(int lane, const float4& v) { SetLane(mPacket.mvDirection, lane, v); }
    void setLensPoint(int lane, const float4& v) { SetLane(mPacket.mvLensPoint, lane, v); }
    // The footprint at the start and its slope, the same in every lane.
    void setFootprint(float start, float slope) {
        mPacket.mvFootprintStart = float4::Splat(start);
        mPacket.mvFootprintSlope = float4::Splat(slope);
    }

  private:
    static void SetLane(float4 (&rows)[RayPacketQueryContext::kRows], int lane, const float4& v) {
        for (int row = 0; row < RayPacketQueryContext::kRows; ++row)
            rows[row][lane] = v[row];
    }

    RayPacketQueryContext& mPacket;
};

}  // namespace Quor
