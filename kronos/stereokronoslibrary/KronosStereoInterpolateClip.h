#pragma once
// Two views presented to the optical-flow kit as a clip of two frames: the first image at
// frame times up to 0, the second at any time above 0. Each frame is a fresh kit texture
// of the clip's size, clamped at its edges, owned by the MetaImage returned with it.
//
// Image is an image record (KronosImages.h) and Texture the kit texture of its layout. The
// clip borrows its images; they must outlive it. An empty clip (no images) is not valid.

#include <memory>

#include "kronos/stereokronoslibrary/KronosImages.h"
#include "platform/opticalflow/FnClipAndHost.h"
#include "platform/opticalflow/MetaImage.h"

template <class Image, class TextureT>
class KronosStereoInterpolateClip : public Foundry::Wrapper::ClipI<TextureT> {
  public:
    using Texture = TextureT;

    KronosStereoInterpolateClip() = default;
    KronosStereoInterpolateClip(const Image* first, const Image* second, int width, int height,
                                bool valid)
        : fFirst(first), fSecond(second), fWidth(width), fHeight(height), fValid(valid) {}

    Foundry::Wrapper::MetaImage* getImage(double t, Texture*& image) override {
        image = nullptr;
        const Image* from = t <= 0.0 ? fFirst : fSecond;
        if (from == nullptr) return nullptr;
        auto texture = std::make_unique<Texture>(fWidth, fHeight);
        texture->SetEdgeMethod(Foundry::Wrapper::kFnEdgeClamp, Foundry::Wrapper::kFnEdgeClamp);
        from->ConvertToFnTexture(*texture);
        image = texture.get();
        return new Foundry::Wrapper::TypedMetaImage<Texture>(std::move(texture));
    }
    Foundry::Wrapper::FnBox getBounds(double /*t*/) const override {
        return {0.0f, 0.0f, static_cast<float>(fWidth), static_cast<float>(fHeight)};
    }
    bool isValid() const override { return fValid; }

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

  private:
    const Image* fFirst = nullptr;
    const Image* fSecond = nullptr;
    int fWidth = 0;
    int fHeight = 0;
    bool fValid = false;
};
