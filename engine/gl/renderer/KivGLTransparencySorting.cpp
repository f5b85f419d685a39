/*
 * Defines constructor and destructor where the handler type is complete, as unique_ptr deletion
 * requires.
 */
#include "engine/gl/renderer/KivGLTransparencySorting.h"

#include "engine/rendercore/source/renderer/TulSortedTransparencyHandler.h"

KivGLTransparencySorting::KivGLTransparencySorting() = default;
KivGLTransparencySorting::~KivGLTransparencySorting() = default;
