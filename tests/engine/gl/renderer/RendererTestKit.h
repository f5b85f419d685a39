#pragma once
// The GL scene renderer's test fixtures: the cacher tests' context fixture (the offscreen
// context with the repository's GLSL sources) and the renderer's scene kit.

#include "tests/engine/gl/cache/CacherTestFixture.h"
#include "tests/engine/gl/renderer/RendererSceneKit.h"
