#pragma once
// The render modes and passes that the engine binds into the GL scene renderer; defined by
// the renderer's layer.

#include "engine/gl/renderer/KivRenderMode.h"
