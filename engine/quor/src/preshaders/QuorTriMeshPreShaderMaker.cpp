/*
 * Keeps one maker pointer for the whole program, without a lock; a null is stored and returned as
 * given.
 */
#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"

#include "engine/quor/src/preshaders/QuorTriMeshPreShader.h"

namespace Quor {

namespace {

TriMeshPreShaderMaker gMaker = &MakeTriMeshPreShader;

}  // namespace

void SetTriMeshPreShaderMaker(TriMeshPreShaderMaker maker) {
    gMaker = maker;
}

TriMeshPreShaderMaker GetTriMeshPreShaderMaker() {
    return gMaker;
}

}  // namespace Quor
