/*
 * Constructing the renderer allocates the view camera at once, and destroying it deletes neither
 * borrowed pointer nor any GL name.
 */
#include "engine/gl/KivGLLenticularRenderer.h"

#include <boost/make_shared.hpp>

#include "engine/rendercore/source/camera/TulCamera.h"

KivGLLenticularRenderer::KivGLLenticularRenderer(KivGLEngine* engine, KivGLRenderer* renderer)
    : fEngine(engine), fRenderer(renderer), fViewCamera(boost::make_shared<TulCamera>()) {}

KivGLLenticularRenderer::~KivGLLenticularRenderer() = default;
