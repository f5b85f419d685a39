#pragma once
// The name of an in-between view of a multi-view image sequence: one host texture key per
// view of the sequence (shared with whoever built the key), the level of detail and the
// normalised horizontal offset asked for (view i of N sits at i / (N - 1)).

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "engine/rendercore/source/textures/keys/TulAbstractTextureKey.h"

class KivInterpolatedTextureKey {
  public:
    static constexpr unsigned long kMostViews = 1023;

    // No views, level 0, offset 0.
    KivInterpolatedTextureKey() = default;
    // n from 1 to kMostViews: n new, empty view keys; any other n: no views.
    explicit KivInterpolatedTextureKey(unsigned long n) {
        if (n < 1 || n > kMostViews) return;
        fViews.reserve(n);
        for (unsigned long i = 0; i < n; ++i)
            fViews.push_back(boost::make_shared<TulAbstractTextureKey>());
    }

    std::vector<boost::shared_ptr<TulAbstractTextureKey>> fViews;
    int16_t fLevel = 0;
    float fOffset = 0.0f;
};
