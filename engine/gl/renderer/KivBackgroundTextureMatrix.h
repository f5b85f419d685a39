#pragma once
// Where the environment background's quad looks up its image: the 4 × 4 matrix (column
// vectors (s, t, 0, 1)) that takes the quad's corner coordinates, s and t from 0 to 1 with
// t = 0 at the tile's bottom, to image coordinates, so that each render tile shows its own
// part of the image placed over the document's scene rectangle, rows flipped to the image's
// top-down order. Rectangles are pixels: top, left, bottom, right, with top above bottom
// (rows run down). Pure arithmetic.

#include <cstdint>

#include "base/math/GmlMatrix.h"
#include "base/math/KivValueTypes.h"

// imageType: the render state's background image type; a spherical environment (1) is
// looked up by direction and gets the identity. tile: the camera's tile rectangle as the
// camera reports it, top and bottom exchanged (TulCamera::GetCameraTileRect), so that its
// rows run up like the quad's t; allTiles: the whole view; sceneRect: the part of the
// document the view covers (an empty one stands for allTiles); widthScale: the camera's
// horizontal scale against the document, its stereo eye width scale times the share of one
// multi-view view (1 for a plain camera), which scales sceneRect's left and right. The
// identity, too, when allTiles or the scene rectangle has no extent to place the image by.
gml::Matrix4f KivCalculateBackgroundTextureMatrix(int32_t imageType, const KivVRect& tile,
                                                  const KivVRect& allTiles,
                                                  const KivVRect& sceneRect, float widthScale);
