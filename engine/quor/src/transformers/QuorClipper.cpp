/*
 * Defines the abstract clipper's static type object and its defaulted destructor.
 */
#include "engine/quor/src/transformers/QuorClipper.h"

namespace Quor {

constinit const Clipper::type_t Clipper::mType;

Clipper::~Clipper() = default;

}  // namespace Quor
