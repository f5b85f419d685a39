#pragma once
// The application's view of a clipper, an object that cuts the scene open along a surface: the
// application creates one by name (createClipper) and configures it through named parameters
// only, then hands it to the scene or to a geometry instance.

#include "engine/quor/src/parameters/QuorIParameterCollection.h"

namespace Quor {

class IClipper : public virtual IParameterCollection {};

}  // namespace Quor
