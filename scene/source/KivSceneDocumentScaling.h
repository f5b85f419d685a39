#pragma once
// Scaling a whole scene to fit a document: the model's height along the up axis becomes
// half the document size, and the model's base point (its centre on the two horizontal axes
// and its lowest point on the up axis) ends where the reference box's base point is. Still
// meshes have their vertices moved; animated meshes their transforms and base matrices;
// lights, cameras and key frames follow, and light and camera distances scale too.
//
// Matrices are formed in double precision (gml column-vector convention, a product applying
// its right-hand factor first) and stored back into the records' legacy float matrices.

struct KivBoundingBox;
struct KivScene;

// The scale applied: documentSize / h / 2 for the height h of the reference box (bounds, or
// else the scene box) along the up axis, half the document size standing in for a height
// below 1e-12 or an up direction other than Y or Z; 1 when the document size and the height
// are both below 1e-12. With bounds the scale is multiplied by factor. The mesh and scene
// boxes are recomputed first. 1.0 for a null scene, and when the scale or either base point
// is not finite; such a scene keeps everything but its recomputed boxes.
float KivScaleSceneForDocument(float documentSize, KivScene* scene, float factor,
                               const KivBoundingBox* bounds);
