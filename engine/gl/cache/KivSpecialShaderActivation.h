#pragma once
// Makes a special-purpose program of the shader cacher current, when it still lives. Kept
// apart from the GPU resource cacher so that the cacher needs no surface-shader header.
// GL thread only.

#include <boost/weak_ptr.hpp>

class KivCgSurfaceShader;

void KivActivateSpecialShader(const boost::weak_ptr<KivCgSurfaceShader>& shader);
