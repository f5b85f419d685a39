/*
 * Defines the constructor and destructor where the cache classes that the header only
 * forward-declares are complete, as the unique_ptr members need in order to delete them.
 */
#include "engine/gl/cache/KivGLCacherStores.h"

#include "engine/gl/cache/KivGLCachedBackground.h"
#include "engine/gl/cache/KivGLLightCacher.h"
#include "engine/gl/cache/shaders/KivGLShaderCacher.h"

KivGLCacherStores::KivGLCacherStores() = default;
KivGLCacherStores::~KivGLCacherStores() = default;
