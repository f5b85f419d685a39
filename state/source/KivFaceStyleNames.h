#pragma once
// The names of face styles for the engine's log: "k3DStyleSmooth", "k3DProjectScreenCoords"
// and so on, or "k3DStyleUnknown - 0x…" with the low 32 bits of a style without a name.

#include <cstdint>

// Writes the name into buffer, cut to bufferSize bytes including the terminating NUL. A null
// buffer or a size of 0 writes nothing.
void KivGetFaceStyleString(uint64_t style, char* buffer, unsigned int bufferSize);
