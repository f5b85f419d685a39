/*
 * Fills polygons into a tile of an image on the CPU, from a texture, a shader pack or plain
 * texture coordinates. The caller sets the target, then texture, face-ID map and line width, and
 * builds a polygon vertex by vertex. DrawPolygon widens a two-point line, maps the points to
 * pixels and walks the edges from the top; every row becomes a span, and every pixel of it is
 * shaded or sampled. Positions are in whole-image coordinates until PixelAddress subtracts the
 * tile origin, so neighbouring tiles of one image fit together. Face IDs can mask the sampled
 * pixels.
 */
#include "softraster/KivSimpleRasterizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "base/math/KivVectorFunctions.h"

namespace {

// The floats each interpolation set carries; float 14 (y) is the scan variable.
constexpr std::array<int, 5> kInterpolated6 = {kRasterX, 1, 2, 3, kRasterOpacity};
// The span loops over the pixel values start at list entry 1, so entry 0 of either list has to
// remain the x position.
constexpr std::array<int, 14> kInterpolated15 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Rows and columns are kept far inside int so that no far-away vertex overflows a
// conversion; the tile clips them long before.
constexpr float kFarPixel = 1073741824.0f;  // 2^30

// NaN would pass through std::clamp unchanged, and converting it to int is undefined, so it is
// turned into 0 first.
int ClampedInt(float v) {
    if (std::isnan(v)) return 0;
    return int(std::clamp(v, -kFarPixel, kFarPixel));
}

// Rounds towards minus infinity, where a plain conversion would round towards zero: -0.5 gives -1,
// which matters for points above or left of the image.
int FloorInt(float v) {
    return ClampedInt(std::floor(v));
}

uint32_t ToByte(float v) {
    if (!(v >= 0.0f)) return 0;
    return v >= 255.0f ? 255u : uint32_t(std::round(v));
}

uint16_t ToWord16(float v) {
    if (!(v >= 0.0f)) return 0;
    return v >= 65535.0f ? uint16_t(65535) : uint16_t(std::round(v));
}

// The fourth component goes to the top byte, followed by the first, second and third. The colour
// (1, 0.5, 0, 1) gives 0xFFFF8000.
uint32_t PackRoundedWord(const gml::Vector4f& c) {
    return (ToByte(c[3] * 255.0f) << 24) | (ToByte(c[0] * 255.0f) << 16) |
           (ToByte(c[1] * 255.0f) << 8) | ToByte(c[2] * 255.0f);
}

void StoreWord(uint8_t* dst, uint32_t word) {
    std::memcpy(dst, &word, 4);
}

// One setting shared by all rasterizers, created on first use. It is returned by reference so that
// SetDumpFolder can assign to it.
std::filesystem::path& DumpFolderSetting() {
    static std::filesystem::path folder;
    return folder;
}

// A rectangle of four zeros stands for the whole image. Any other rectangle is taken as it is,
// even an empty one.
KivVRect EffectiveTile(const RenderDrawBuffer& b) {
    const KivVRect& r = b.tileRect;
    if (r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0)
        return KivVRect{0, 0, b.imageHeight, b.imageWidth};
    return r;
}

// One bilinear footprint in texel space: the top-left texel and the fractions.
struct TexelFootprint {
    int x0 = 0, y0 = 0;
    float fx = 0.0f, fy = 0.0f;
};

}  // namespace

// An edge of the walk. Its values at row y are start + (y + 0.5 - startY) slope, evaluated
// afresh for every row, so that two polygons sharing the edge, and two tiles of one image,
// see bit-identical positions.
struct KivSimpleRasterizer::Edge {
    float start[kRasterVertexFloats] = {};
    float slope[kRasterVertexFloats] = {};
    float startY = 0.0f;
    int end = INT_MIN;  // first row past the edge; INT_MIN: no edge taken yet
};

// ------------------------------------------------------------------------------------------

void KivSimplePolygon::AddTexCoord(float u, float v, float w) {
    if (float* r = Building()) {
        r[kRasterTex0] = u;
        r[kRasterTex0 + 1] = v;
        r[kRasterTex0 + 2] = w;
    }
}

void KivSimplePolygon::AddVertex(const float* xy, float opacity) {
    if (float* r = Building()) {
        r[kRasterX] = xy[0];
        // Input y grows upwards and rows grow downwards: y = 0.25 is stored as 0.75.
        r[kRasterFlippedY] = 1.0f - xy[1];
        r[kRasterOpacity] = opacity;
        ++vertexCount;
    }
}

KivSimpleRasterizer::KivSimpleRasterizer() : fPolygon(new KivSimplePolygon()) {}

KivSimpleRasterizer::~KivSimpleRasterizer() = default;

void KivSimpleRasterizer::SetTargetDrawBuffer(const RenderDrawBuffer* target) {
    fTarget = target;
    // Without pixels all sizes become 0; DrawPolygon tests for this state and draws nothing.
    if (target == nullptr || target->pixels == nullptr) {
        fPixelBytes = fRowBytes = 0;
        fTop = fLeft = fBottom = fRight = 0;
        fTileWidth = fTileHeight = fHalfTileWidth = fHalfTileHeight = 0.0f;
        fLineWidth = 0.0f;
        return;
    }
    const KivVRect tile = EffectiveTile(*target);
    fTop = tile.top;
    fLeft = tile.left;
    fBottom = tile.bottom;
    fRight = tile.right;
    // Four channels per pixel: 8 bits per channel make 4 bytes, 16 make 8 and 32 make 16. Rows
    // follow one another without padding, so the buffer must hold exactly tile width times this
    // per row.
    fPixelBytes = target->bitsPerChannel / 8 * 4;
    fRowBytes = (fRight - fLeft) * fPixelBytes;
    fTileWidth = float(fRight - fLeft);
    fTileHeight = float(fBottom - fTop);
    fHalfTileWidth = fTileWidth * 0.5f;
    fHalfTileHeight = fTileHeight * 0.5f;
    // Resets the width set for an earlier target, so SetLineWidth has to come after this call.
    fLineWidth = 1.0f;
    // Setting a target also erases its tile. The test keeps an empty or inverted rectangle from
    // turning into a huge unsigned size.
    if (fBottom > fTop && fRowBytes > 0)
        std::memset(target->pixels, 0, std::size_t(fBottom - fTop) * std::size_t(fRowBytes));
}

void KivSimpleRasterizer::ClearTargetBuffer(const gml::Vector4f& colour) {
    if (fTarget == nullptr || fTarget->pixels == nullptr) return;
    // An inverted tile counts as zero pixels here, so the loops below do not run.
    const std::size_t pixels =
        std::size_t(std::max(fRight - fLeft, 0)) * std::size_t(std::max(fBottom - fTop, 0));
    uint8_t* dst = fTarget->pixels;
    // Floats are stored as given, without clamping, while the 8-bit form is clamped and rounded by
    // the packing. Other depths leave the buffer untouched.
    if (fTarget->bitsPerChannel == 32) {
        const float c[4] = {colour[0], colour[1], colour[2], colour[3]};
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(dst + i * 16, c, 16);
    } else if (fTarget->bitsPerChannel == 8) {
        const uint32_t word = PackRoundedWord(colour);
        for (std::size_t i = 0; i < pixels; ++i)
            StoreWord(dst + i * 4, word);
    }
}

void KivSimpleRasterizer::SetTexture(const RenderDrawBuffer* texture) {
    fTexture = texture;
    if (texture == nullptr) {
        fTexPixelBytes = fTexRowBytes = fTexWidth = fTexHeight = 0;
        return;
    }
    fTexPixelBytes = texture->bitsPerChannel / 8 * 4;
    // The size comes straight from the tile rectangle. Unlike for the target, four zeros do not
    // stand for the whole image but make a texture of size 0, from which nothing is sampled.
    fTexWidth = texture->tileRect.right - texture->tileRect.left;
    fTexHeight = texture->tileRect.bottom - texture->tileRect.top;
    fTexRowBytes = fTexWidth * fTexPixelBytes;
}

void KivSimpleRasterizer::SetFaceIDMap(const RenderDrawBuffer* map, float scale) {
    fFaceIDMap = map;
    fFaceIDPixels = map != nullptr ? reinterpret_cast<const uint32_t*>(map->pixels) : nullptr;
    fFaceIDPixelBytes = 4;
    fFaceIDWidth = map != nullptr ? map->tileRect.right - map->tileRect.left : 0;
    fFaceIDHeight = map != nullptr ? map->tileRect.bottom - map->tileRect.top : 0;
    // The rectangle gives the size in texels, and the map itself is scale times larger in both
    // directions. A width of 100 at scale 2 means 200 map columns, a stride of 800 bytes and a
    // last column of 199.
    fFaceIDStride = ClampedInt(std::round(4.0f * float(fFaceIDWidth) * scale));
    fFaceIDScale = scale;
    fFaceIDLastColumn = ClampedInt(std::round(float(fFaceIDWidth) * scale)) - 1;
    fFaceIDLastRow = ClampedInt(std::round(float(fFaceIDHeight) * scale)) - 1;
}

void KivSimpleRasterizer::SetFaceNeighbors(int count, unsigned int* ids) {
    fNeighborCount = count;
    // The list is kept by pointer and searched while drawing, so it must stay alive and unchanged
    // in size until the last polygon is drawn.
    fNeighbors = ids;
}

void KivSimpleRasterizer::SetLineWidth(float pixels) {
    // Stored as a fraction of the image height, the unit of the unmapped positions: 2 pixels on
    // 1000 rows become 0.002. Without a target the call has no effect.
    if (fTarget != nullptr && fTarget->imageHeight > 0)
        fLineWidth = pixels / float(fTarget->imageHeight);
}

void KivSimpleRasterizer::BeginPolygon() {
    // Assigning a fresh polygon resets the vertex count as well as the vertex data of the previous
    // shape.
    if (fTarget != nullptr) *fPolygon = KivSimplePolygon();
}

void KivSimpleRasterizer::AddTexCoord(const float* uv) {
    // With w = 1 the later division by w leaves the coordinates unchanged, so this form suits
    // textures without perspective.
    fPolygon->AddTexCoord(uv[0], uv[1], 1.0f);
}

void KivSimpleRasterizer::AddUVW0(const gml::Vector4f& uvw) {
    fPolygon->AddTexCoord(uvw[0], uvw[1], uvw[2]);
}

void KivSimpleRasterizer::AddUVW1(const gml::Vector4f& uvw) {
    if (float* r = fPolygon->Building()) std::copy_n(uvw.data(), 3, r + kRasterTex1);
}

void KivSimpleRasterizer::AddUVW2(const gml::Vector4f& uvw) {
    if (float* r = fPolygon->Building()) std::copy_n(uvw.data(), 3, r + kRasterTex2);
}

void KivSimpleRasterizer::AddColor(const gml::Vector4f& colour) {
    if (float* r = fPolygon->Building()) std::copy_n(colour.data(), 3, r + kRasterColor);
}

void KivSimpleRasterizer::AddVertex(const float* xy, float opacity) {
    fPolygon->AddVertex(xy, opacity);
}

void KivSimpleRasterizer::AddVertex(const gml::Vector4f& p) {
    float x = p[0], y = p[1];
    if (fMatrix != nullptr) {
        const gml::Matrix4f& m = *fMatrix;
        float r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = x * m.col[0][k] + y * m.col[1][k] + m.col[3][k];
        x = r[0] / r[3];
        y = r[1] / r[3];
    }
    const float xy[2] = {x, y};
    fPolygon->AddVertex(xy, 1.0f);
}

// Moves the caller's pointer on by one pixel, so repeated calls fill a run of pixels.
void KivSimpleRasterizer::ShadeConstantColor(const gml::Vector4f& colour,
                                             unsigned int** dst) const {
    **dst = PackRoundedWord(colour);
    ++*dst;
}

// ------------------------------------------------------------------------------------------
// Polygon set-up and edge walk.

void KivSimpleRasterizer::DrawPolygon(KivSimplePolygon* polygon) {
    if (fTarget == nullptr || fTarget->pixels == nullptr || fPixelBytes == 0) return;
    // The widening comes before the mapping because the line width is in the unmapped units. Both
    // steps change the polygon in place, so it has to be built anew before it can be drawn again.
    if (polygon->vertexCount == 2) WidenLine(*polygon);
    if (polygon->vertexCount < 2) return;
    if (!MapToPixels(*polygon)) return;
    WalkEdges(*polygon);
}

void KivSimpleRasterizer::WidenLine(KivSimplePolygon& polygon) const {
    float(&v)[KivSimplePolygon::kMaxVertices][kRasterVertexFloats] = polygon.vertices;
    // This is the line's direction turned by a right angle. A line from (0, 0) to (1, 0) with
    // width 0.1 gets the offset (0, 0.05) and the corners (0, -0.05), (1, -0.05), (1, 0.05) and
    // (0, 0.05).
    float d[3] = {-(v[1][kRasterFlippedY] - v[0][kRasterFlippedY]), v[1][kRasterX] - v[0][kRasterX],
                  0.0f};
    KivNormalize(d);
    const float half = fLineWidth * 0.5f;
    const float nx = d[0] * half, ny = d[1] * half;
    // The end points are copied before they are shifted. The copies go in reverse order so that
    // the four corners run around the outline; in the order 0, 1, 0, 1 the sides would cross.
    std::copy_n(v[1], kRasterVertexFloats, v[2]);
    std::copy_n(v[0], kRasterVertexFloats, v[3]);
    v[0][kRasterX] -= nx;
    v[0][kRasterFlippedY] -= ny;
    v[1][kRasterX] -= nx;
    v[1][kRasterFlippedY] -= ny;
    v[2][kRasterX] += nx;
    v[2][kRasterFlippedY] += ny;
    v[3][kRasterX] += nx;
    v[3][kRasterFlippedY] += ny;
    polygon.vertexCount = 4;
}

// Scales positions (and, with a texture, the first texture coordinate) to pixels; false when
// the polygon cannot touch the image. A non-finite position (a vertex projected from w = 0)
// rejects the whole polygon: it has no shape to fill.
bool KivSimpleRasterizer::MapToPixels(KivSimplePolygon& polygon) const {
    const float columns = float(fTarget->imageWidth), rows = float(fTarget->imageHeight);
    const bool textured = fTexPixelBytes > 0 && fTexWidth > 0 && fTexHeight > 0;
    float minX = 1e6f, maxX = -1e6f, minY = 1e6f, maxY = -1e6f;
    bool finite = true;
    for (int i = 0; i < polygon.vertexCount; ++i) {
        float* r = polygon.vertices[i];
        // The half-pixel shift for x is made here, and the edge walk makes the one for y, so that
        // both directions are sampled at pixel centres.
        r[kRasterX] = r[kRasterX] * (columns - 1.0f) - 0.5f;
        r[kRasterFlippedY] = r[kRasterFlippedY] * (rows - 1.0f);
        if (textured) {
            const float w = r[kRasterTex0 + 2];
            if (fTexelSpaceBilinear) {
                // Coordinates are stored multiplied by w, so the half texel is multiplied too:
                // after the division, u/w · width - 0.5 remains. With a width of 4 and u/w = 0.5
                // that is 1.5, halfway between the centres of texels 1 and 2.
                r[kRasterTex0] = r[kRasterTex0] * float(fTexWidth) - 0.5f * w;
                r[kRasterTex0 + 1] = r[kRasterTex0 + 1] * float(fTexHeight) - 0.5f * w;
            } else {
                r[kRasterTex0] *= float(fTexWidth - 1);
                r[kRasterTex0 + 1] *= float(fTexHeight - 1);
            }
        }
        // This needs its own flag because std::min and std::max, called in this order, ignore a
        // NaN, and the bounds alone would not reveal it.
        finite = finite && std::isfinite(r[kRasterX]) && std::isfinite(r[kRasterFlippedY]);
        minX = std::min(minX, r[kRasterX]);
        maxX = std::max(maxX, r[kRasterX]);
        minY = std::min(minY, r[kRasterFlippedY]);
        maxY = std::max(maxY, r[kRasterFlippedY]);
    }
    return finite && !(maxY < 0.0f || maxX < 0.0f || minX >= columns || minY >= rows);
}

// Follows two edge chains down from the topmost vertex, one backwards and one forwards through the
// vertex list, and fills one span between them per row. The outline must therefore cross a row at
// most twice, as a convex one does.
void KivSimpleRasterizer::WalkEdges(const KivSimplePolygon& polygon) {
    const int n = polygon.vertexCount;
    const auto& v = polygon.vertices;
    int top = 0;
    for (int i = 1; i < n; ++i)
        if (v[i][kRasterFlippedY] < v[top][kRasterFlippedY]) top = i;

    const bool all = fInterpolants != kPositionTexOpacityInterpolants;
    const int* used = all ? kInterpolated15.data() : kInterpolated6.data();
    const int usedCount = all ? int(kInterpolated15.size()) : int(kInterpolated6.size());
    auto take = [&](Edge& e, const float* a, const float* b) {
        float dy = b[kRasterFlippedY] - a[kRasterFlippedY];
        // A flat edge would divide by zero. With dy = 1 its values stay finite, and its end lies
        // at or above the current row, so the walk replaces it by the next edge at once.
        if (dy == 0.0f) dy = 1.0f;
        // The edge keeps its old end, so the loop that asked for it goes on to the next vertex.
        if (std::fabs(dy) < 1e-36f) return;
        for (int j = 0; j < usedCount; ++j) {
            const int k = used[j];
            e.start[k] = a[k];
            e.slope[k] = (b[k] - a[k]) / dy;
        }
        e.startY = a[kRasterFlippedY];
        // An edge covers the rows whose centres lie below its start and not below its end. Ending
        // at 5.0 it gives 5, so row 4 is the last; ending at 5.6 it gives 6, because the centre of
        // row 5 at 5.5 is still covered.
        e.end = FloorInt(b[kRasterFlippedY] + 0.5f);
    };

    Edge left, right;
    // Both chains draw on one count of n edges, so no edge is taken twice and the walk ends even
    // on a degenerate outline.
    int li = top, ri = top, remaining = n;
    // The first row whose centre lies below the top vertex: a top of 2.3 gives row 2, and 2.5
    // gives row 3. A centre exactly on a horizontal edge shared by two polygons thus goes to the
    // upper one and is drawn once.
    int y = FloorInt(v[top][kRasterFlippedY] - 0.5f) + 1;
    for (;;) {
        // A loop and not a single test, since several short edges in a row may end before the next
        // row centre.
        while (left.end <= y && remaining > 0) {
            const int next = li == 0 ? n - 1 : li - 1;
            take(left, v[li], v[next]);
            li = next;
            --remaining;
        }
        while (right.end <= y && remaining > 0) {
            const int next = ri + 1 == n ? 0 : ri + 1;
            take(right, v[ri], v[next]);
            ri = next;
            --remaining;
        }
        // One chain has run out of edges, so the bottom of the polygon has been reached.
        if (left.end <= y || right.end <= y) return;
        // Up to this row both edges stay the same; after it at least one has to be replaced.
        const int stop = std::min(left.end, right.end);
        // Rows above the tile are skipped in one step, however far away the top vertex is.
        if (y < fTop) y = std::min(fTop, stop);
        for (; y < stop; ++y) {
            // Rows only increase, so nothing further can fall into the tile.
            if (y >= fBottom) return;
            DrawSpan(y, left, right);
        }
    }
}

// ------------------------------------------------------------------------------------------
// Spans and pixel paths.

uint8_t* KivSimpleRasterizer::PixelAddress(int row, int column) const {
    return fTarget->pixels + std::ptrdiff_t(row - fTop) * fRowBytes +
           std::ptrdiff_t(column - fLeft) * fPixelBytes;
}

void KivSimpleRasterizer::DrawSpan(int row, const Edge& edgeA, const Edge& edgeB) {
    const bool all = fInterpolants != kPositionTexOpacityInterpolants;
    const int* used = all ? kInterpolated15.data() : kInterpolated6.data();
    const int usedCount = all ? int(kInterpolated15.size()) : int(kInterpolated6.size());

    float a[kRasterVertexFloats] = {}, b[kRasterVertexFloats] = {};
    // The row centre is measured from the edge's own start instead of adding the slope row by row,
    // so no error builds up and a tile that begins lower gets the same values.
    const float ta = float(row) + 0.5f - edgeA.startY, tb = float(row) + 0.5f - edgeB.startY;
    for (int j = 0; j < usedCount; ++j) {
        const int k = used[j];
        a[k] = edgeA.start[k] + ta * edgeA.slope[k];
        b[k] = edgeB.start[k] + tb * edgeB.slope[k];
    }
    const float* L = a;
    const float* R = b;
    // Either chain may turn out to be the left one, depending on the winding, so polygons of both
    // orientations are filled.
    if (b[kRasterX] <= a[kRasterX]) std::swap(L, R);

    // A span takes the columns above L and up to R. From 2.3 to 5.7 these are 3, 4 and 5. If two
    // spans meet at exactly 3.0, column 3 belongs to the left one and the right one starts at 4,
    // so neither a gap nor a double pixel arises.
    const float xsF = std::floor(L[kRasterX]) + 1.0f, xeF = std::floor(R[kRasterX]);
    // The negated comparison rejects NaN along with empty spans. The tile test uses the float
    // values, before they are converted to columns.
    if (!(xeF >= xsF) || xsF >= float(fRight) || xeF < float(fLeft)) return;

    // Values at the first pixel and their per-pixel increments; the last unclipped pixel
    // receives R's line value exactly.
    float value[kRasterVertexFloats] = {}, inc[kRasterVertexFloats] = {};
    const int xs = std::max(ClampedInt(xsF), fLeft);
    const int xe = std::min(ClampedInt(xeF), fRight - 1);
    // A one-pixel span takes the left edge's values directly, since the increment below would
    // divide by zero.
    if (xsF == xeF) {
        for (int j = 1; j < usedCount; ++j)
            value[used[j]] = L[used[j]];
    } else {
        const float dx = R[kRasterX] - L[kRasterX];
        for (int j = 1; j < usedCount; ++j) {
            const int k = used[j];
            // For x from 2.3 to 5.7 and a value from 0 to 3.4 the slope is 1, the value at column
            // 3 is 0.7 and at column 5 it is 2.7, which gives an increment of 1.
            const float s = (R[k] - L[k]) / dx;
            const float first = L[k] + (xsF - L[kRasterX]) * s;
            const float last = R[k] - (R[kRasterX] - xeF) * s;
            inc[k] = (last - first) / (xeF - xsF);
            // Increments come from the unclipped span and the start is moved to the tile's first
            // column, so clipping does not change the gradient.
            value[k] = first + (float(xs) - xsF) * inc[k];
        }
    }

    uint8_t* dst = PixelAddress(row, xs);
    const int bits = fTarget->bitsPerChannel;
    const int texBits = fTexPixelBytes > 0 ? fTexture->bitsPerChannel : 0;
    auto advance = [&] {
        for (int j = 1; j < usedCount; ++j)
            value[used[j]] += inc[used[j]];
        dst += fPixelBytes;
    };

    // A shader pack replaces the built-in paths completely. It draws 8-bit targets with either
    // interpolation set and 32-bit targets with the full set; other combinations leave the span as
    // it was.
    if (fShaderPack != nullptr) {
        if (bits == 8) {
            for (int x = xs; x <= xe; ++x, advance())
                StoreWord(dst, fShaderPack->Shade4UBytePixel(value));
        } else if (bits == 32 && all) {
            for (int x = xs; x <= xe; ++x, advance()) {
                const gml::Vector4f c = fShaderPack->Shade4FloatPixel(value);
                std::memcpy(dst, c.data(), 16);
            }
        }
        return;
    }
    if (all) return;
    const float* u = value + kRasterTex0;
    const float* o = value + kRasterOpacity;
    // Texture and target must have the same depth, as texels are filtered without conversion. The
    // division by the interpolated w is done per pixel, which gives perspective-correct
    // coordinates.
    if (bits == 32 && texBits == 32) {
        for (int x = xs; x <= xe; ++x, advance())
            SampleTexture<32>(u[0] / u[2], u[1] / u[2], *o, dst);
    } else if (bits == 16 && texBits == 16) {
        for (int x = xs; x <= xe; ++x, advance())
            SampleTexture<16>(u[0] / u[2], u[1] / u[2], *o, dst);
    } else if (bits == 8 && texBits == 8) {
        for (int x = xs; x <= xe; ++x, advance())
            SampleTexture<8>(u[0] / u[2], u[1] / u[2], *o, dst);
    } else if (bits == 8 && texBits == 0) {
        // Without a texture, the first two coordinates are shown as colour, in bits 16 to 23 and 8
        // to 15 of an opaque word.
        for (int x = xs; x <= xe; ++x, advance())
            StoreWord(dst,
                      0xFF000000u | (ToByte(u[0] * 255.0f) << 16) | (ToByte(u[1] * 255.0f) << 8));
    }
}

// Filters the four texels around (u, v) and overwrites the target pixel without blending.
// Coordinates outside the texture, a failed face-ID test or a footprint without alpha return early
// and leave the pixel as it was.
template <int Bits>
void KivSimpleRasterizer::SampleTexture(float u, float v, float opacity, uint8_t* dst) const {
    using Channel =
        std::conditional_t<Bits == 8, uint8_t, std::conditional_t<Bits == 16, uint16_t, float>>;
    TexelFootprint fp;
    if (fTexelSpaceBilinear) {
        // The footprint needs two texels in both directions. NaN has to be excluded because the
        // clamp would let it through to the integer conversion.
        if (fTexWidth < 2 || fTexHeight < 2 || std::isnan(u) || std::isnan(v)) return;
        const float cu = std::clamp(u, 0.0f, float(fTexWidth - 1));
        const float cv = std::clamp(v, 0.0f, float(fTexHeight - 1));
        // Stopping one texel before the border keeps the right neighbour inside. With a width of 4
        // and u = 3 the footprint starts at 2 with fraction 1, which yields texel 3 exactly.
        fp.x0 = std::min(int(cu), fTexWidth - 2);
        fp.y0 = std::min(int(cv), fTexHeight - 2);
        fp.fx = cu - float(fp.x0);
        fp.fy = cv - float(fp.y0);
    } else {
        const float fu = std::floor(u), fv = std::floor(v);
        // Here nothing is clamped: with a width of 4, u must lie in the range from 0 to just under
        // 3, or the pixel is skipped. NaN fails the comparisons and is skipped too.
        if (!(fu >= 0.0f && fv >= 0.0f && fu + 1.0f < float(fTexWidth) &&
              fv + 1.0f < float(fTexHeight)))
            return;
        fp.x0 = int(fu);
        fp.y0 = int(fv);
        fp.fx = u - fu;
        fp.fy = v - fv;
    }
    if constexpr (Bits == 8) {
        if (!fIgnoreFaceIDs && !FaceIDPasses8(u, v)) return;
    } else {
        if (!FaceIDPassesWide(u, v)) return;
    }

    Channel t[4][4];  // TL, TR, BL, BR; channels in memory order, alpha last
    const uint8_t* base = fTexture->pixels;
    const int texel = 4 * int(sizeof(Channel));
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner number selects the right column and bit 1 the lower row.
        const int x = fp.x0 + (corner & 1), y = fp.y0 + (corner >> 1);
        std::memcpy(t[corner], base + std::ptrdiff_t(y) * fTexRowBytes + x * texel, texel);
    }
    // The upper alpha is weighted by the column fraction, while the lower two texels are tested
    // one by one. The cheap test avoids filtering the colours of empty areas and keeps what was
    // painted there earlier.
    const float aTop = float(t[0][3]) + (float(t[1][3]) - float(t[0][3])) * fp.fx;
    if constexpr (Bits == 8) {
        if (t[2][3] == 0 && t[3][3] == 0 && aTop == 0.0f) return;
    } else if constexpr (Bits == 16) {
        if (aTop < 1e-6f && t[2][3] == 0 && t[3][3] == 0) return;
    } else {
        if (aTop < 1e-6f && t[2][3] < 1e-6f && t[3][3] < 1e-6f) return;
    }
    float out[4];
    for (int c = 0; c < 4; ++c) {
        const float topValue = float(t[0][c]) + (float(t[1][c]) - float(t[0][c])) * fp.fx;
        const float bottomValue = float(t[2][c]) + (float(t[3][c]) - float(t[2][c])) * fp.fx;
        out[c] = topValue + (bottomValue - topValue) * fp.fy;
    }
    // Opacity scales alpha alone; the colour channels are not multiplied by it.
    out[3] *= opacity;
    if constexpr (Bits == 8) {
        const uint8_t bytes[4] = {uint8_t(ToByte(out[0])), uint8_t(ToByte(out[1])),
                                  uint8_t(ToByte(out[2])), uint8_t(ToByte(out[3]))};
        std::memcpy(dst, bytes, 4);
    } else if constexpr (Bits == 16) {
        const uint16_t words[4] = {ToWord16(out[0]), ToWord16(out[1]), ToWord16(out[2]),
                                   ToWord16(out[3])};
        std::memcpy(dst, words, 8);
    } else {
        std::memcpy(dst, out, 16);
    }
}

// ------------------------------------------------------------------------------------------
// Face-ID mask.

bool KivSimpleRasterizer::CheckFaceID(int x, int y) const {
    // Without a map or a neighbour list the test fails for every pixel, so masked drawing then
    // paints nothing.
    if (fFaceIDPixels == nullptr) return false;
    const int lastColumn = ClampedInt(std::round(float(fFaceIDWidth) * fFaceIDScale)) - 1;
    const int lastRow = ClampedInt(std::round(float(fFaceIDHeight) * fFaceIDScale)) - 1;
    if (lastColumn < 0 || lastRow < 0 || fNeighborCount <= 0) return false;
    // Points outside the map take the ID of its nearest border pixel.
    x = std::clamp(x, 0, lastColumn);
    y = std::clamp(y, 0, lastRow);
    uint32_t id;
    std::memcpy(&id,
                reinterpret_cast<const uint8_t*>(fFaceIDPixels) +
                    std::ptrdiff_t(y) * fFaceIDStride + std::ptrdiff_t(x) * fFaceIDPixelBytes,
                4);
    // The list is searched linearly, and for 8-bit targets possibly several times per pixel, so
    // its length directly affects the drawing time.
    return std::find(fNeighbors, fNeighbors + fNeighborCount, id) != fNeighbors + fNeighborCount;
}

// Beyond scale 1 a texel covers several map pixels; it passes when any of them shows a
// listed face, so that a texel at the silhouette still takes the paint it partly shows.
bool KivSimpleRasterizer::FaceIDPasses8(float u, float v) const {
    const float s = fFaceIDScale;
    if (!(s > 1.0f))
        return CheckFaceID(ClampedInt(std::round(s * u)), ClampedInt(std::round(s * v)));
    // The range includes both ends: at scale 2, u = 3 checks map columns 6, 7 and 8. The search
    // stops at the first listed ID.
    const int x0 = FloorInt(s * u), x1 = FloorInt(s * (u + 1.0f));
    const int y0 = FloorInt(s * v), y1 = FloorInt(s * (v + 1.0f));
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (CheckFaceID(x, y)) return true;
    return false;
}

bool KivSimpleRasterizer::FaceIDPassesWide(float u, float v) const {
    const float ru = std::round(u), rv = std::round(v);
    // Here the rounded texel must lie inside the map's rectangle even when face IDs are ignored. A
    // NaN coordinate fails the comparisons.
    if (!(ru >= 0.0f && rv >= 0.0f && ru < float(fFaceIDWidth) && rv < float(fFaceIDHeight)))
        return false;
    return fIgnoreFaceIDs || CheckFaceID(ClampedInt(std::round(fFaceIDScale * u)),
                                         ClampedInt(std::round(fFaceIDScale * v)));
}

// ------------------------------------------------------------------------------------------
// Dumps.

void KivSimpleRasterizer::SetDumpFolder(const std::filesystem::path& folder) {
    DumpFolderSetting() = folder;
}

std::filesystem::path KivSimpleRasterizer::DumpFolder() {
    const std::filesystem::path& folder = DumpFolderSetting();
    if (!folder.empty()) return folder;
    std::error_code error;
    // The overload with an error code does not throw; if the system has no temporary folder the
    // result is an empty path.
    return std::filesystem::temp_directory_path(error);
}

// The pattern must take three ints, in the order index, width, height. The file holds bare pixel
// rows without a header, so its name is where a reader finds the size.
void KivSimpleRasterizer::WriteDump(const char* pattern, int index, const uint8_t* bytes, int width,
                                    int height, int rowBytes) const {
    if (bytes == nullptr || width <= 0 || height <= 0 || rowBytes <= 0) return;
    char name[96];
    std::snprintf(name, sizeof name, pattern, index, width, height);
    const std::filesystem::path path = DumpFolder() / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened is passed over silently, so a dump never disturbs the drawing.
    if (file == nullptr) return;
    std::fwrite(bytes, 1, std::size_t(rowBytes) * std::size_t(height), file);
    std::fclose(file);
}

// Index 3 with a tile of 640 by 480 gives 3_Paint_640_x_480.raw. The depth is not in the name and
// has to be known to read the file.
void KivSimpleRasterizer::DumpRawDest(int index) const {
    if (fTarget != nullptr)
        WriteDump("%d_Paint_%d_x_%d.raw", index, fTarget->pixels, fRight - fLeft, fBottom - fTop,
                  fRowBytes);
}

void KivSimpleRasterizer::DumpRawTex(int index) const {
    if (fTexture != nullptr)
        WriteDump("%d_PaintTex_%d_x_%d.raw", index, fTexture->pixels, fTexWidth, fTexHeight,
                  fTexRowBytes);
}
