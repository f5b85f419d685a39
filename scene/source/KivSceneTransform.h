#pragma once
// Moving a whole scene by a matrix: the vertices of still meshes, or the transforms and
// key-frame base matrices of animated ones, and every key frame's samples.
//
// M is a gml matrix (column vectors, translation in column 3). The legacy matrices of the
// records treat points as row vectors, so "L then M" is the legacy product L·M with M's
// sixteen floats read as a legacy matrix.

#include "base/math/GmlMatrix.h"

struct KivKeyFrame;
struct KivScene;

// Some key frame has its base matrix set, or a translation track with a sample array.
bool KivIsSceneAnimated(const KivScene* scene);
// The key frame's translation, rotation or scale track has a sample array.
bool KivKeyFrameHasTracks(const KivKeyFrame* keyFrame);

// Applies M to the scene. In a still scene every mesh that does not share geometry has its
// vertices mapped so that, under its own transform L, it lands where M takes it
// (inverse(L)·M·L), and the key frame of each mesh loses its base matrix. In an animated
// scene the meshes' transforms (and base matrices of their key frames without a parent)
// become L then M instead. Then every key frame with a secondary matrix gets M applied to
// its base matrix as its kind and tracks call for, and each of its keys is moved by M.
// Nothing for a null scene.
void KivTransformScene(KivScene* scene, const gml::Matrix4f& M);
