#include "engine/quor/src/preshaders/QuorTriMeshPreShaderMaker.h"

namespace Quor {

namespace {

TriMeshPreShaderMaker gMaker = nullptr;

}  // namespace

void SetTriMeshPreShaderMaker(TriMeshPreShaderMaker maker) {
    gMaker = maker;
}

TriMeshPreShaderMaker GetTriMeshPreShaderMaker() {
    return gMaker;
}

}  // namespace Quor
