#pragma once
// One entry of the overlay settings' highlighted-constraint list: a constraint, named by
// its data record and its index there.

#include <cstddef>
#include <cstdint>

struct KivMeshConstraintsData;

struct KivHighlightedConstraint {
    KivMeshConstraintsData* data = nullptr;
    int32_t constraintIndex = 0;
    uint8_t hostData12[4] = {};
};
static_assert(sizeof(KivHighlightedConstraint) == 16);
static_assert(offsetof(KivHighlightedConstraint, data) == 0);
static_assert(offsetof(KivHighlightedConstraint, constraintIndex) == 8);
static_assert(offsetof(KivHighlightedConstraint, hostData12) == 12);
