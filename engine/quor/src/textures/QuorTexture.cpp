/*
 * Defines the constant-initialised type object that Texture::getType returns by reference.
 */
#include "engine/quor/src/textures/QuorTexture.h"

namespace Quor {

constinit const Texture::type_t Texture::mType;

}  // namespace Quor
