/*
 * Provides the single storage for the pointer the header declares extern.
 */
#include "engine/rendercore/source/datasources/MaterialTransparencyIndicator.h"

MaterialTransparencyIndicator* gMaterialTransparencyIndicator = nullptr;
