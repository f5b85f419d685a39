#pragma once
// The weights of a window point in one projected triangle of a mesh, for the picking and
// painting tools. Window coordinates are the camera's (x from the left, y in rows from the
// top); the weights are perspective-corrected by each corner's clip w and sum to 1.

#include <boost/shared_ptr.hpp>

class TulCamera;
struct KivMesh;

// point: the window x and y. weights: three floats, zeroed first. depth (when given): the
// mean projected depth of the three corners. False for a missing camera, mesh or face, or a
// triangle that projects to a line or a point.
bool KivGetBarycentricCoordinates(const boost::shared_ptr<const TulCamera>& camera,
                                  const float* point, const KivMesh* mesh, int triangle,
                                  float* weights, float* depth);
