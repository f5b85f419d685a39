/*
 * Constructor and destructor are defined here because destroying the unique_ptr needs the complete
 * KivIISourceImage.
 */
#include "engine/gl/renderer/KivGLBackgroundViews.h"

#include "engine/imageinterpolator/KivIISourceImage.h"

KivGLBackgroundViews::KivGLBackgroundViews() = default;
KivGLBackgroundViews::~KivGLBackgroundViews() = default;
