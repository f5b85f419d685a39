#pragma once
// One light of the scene. The interface carries only the hash; consumers that need the
// light itself downcast to the scene's implementation, which wraps one scene light.

#include "engine/rendercore/source/datasources/TulIDataSource.h"

class TulILightDataSource : public TulIDataSource {};
