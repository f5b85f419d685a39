#pragma once
// What the optical-flow kit asks of the application it runs in: a clip that hands out
// frames of one texture layout at a time, and a host that answers named parameters and
// clips. The kit only reads; a host whose parameters are fixed refuses the setters.
//
// Times are frame numbers (double); a clip's frames may lie at any times.

#include <string>

#include "platform/opticalflow/MetaImage.h"

namespace Foundry::Wrapper {

// A box in pixels: x from x1 to x2, y from y1 to y2.
struct FnBox {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};

struct FnRGB {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

struct FnDouble2 {
    double x = 0.0;
    double y = 0.0;
};

template <class TextureT>
class ClipI {
  public:
    using Texture = TextureT;
    virtual ~ClipI() = default;
    // The frame at time t in a new MetaImage (one reference, the caller's); image borrows
    // its texture for as long as that reference lives. Null when the clip has no frames.
    virtual MetaImage* getImage(double t, Texture*& image) = 0;
    virtual FnBox getBounds(double t) const = 0;
    virtual bool isValid() const = 0;
};

template <class TextureT>
class HostI {
  public:
    using Texture = TextureT;
    virtual ~HostI() = default;

    virtual bool paramExists(const std::string& name) const = 0;
    virtual double getDoubleParam(const std::string& name, double time) const = 0;
    virtual int getIntParam(const std::string& name, double time) const = 0;
    virtual bool getBoolParam(const std::string& name, double time) const = 0;
    virtual FnRGB getRGBParam(const std::string& name, double time) const = 0;
    virtual FnRGB getRGBAParam(const std::string& name, double time) const = 0;
    virtual FnDouble2 get2DDoubleParam(const std::string& name, double time) const = 0;
    // The value summed over the frames t0, t0 + 1, ... below t1.
    virtual double integrateDoubleParam(const std::string& name, double t0, double t1) const = 0;
    // The central difference of the value over one frame either side of t.
    virtual double differentiateDoubleParam(const std::string& name, double t) const = 0;
    virtual FnDouble2 integrate2DDoubleParam(const std::string& name, double t0,
                                             double t1) const = 0;
    virtual FnDouble2 differentiate2DDoubleParam(const std::string& name, double t) const = 0;

    virtual ClipI<Texture>& getClip(const std::string& name) = 0;
    virtual bool clipExists(const std::string& name) const = 0;

    virtual void setDoubleParam(const std::string& name, double value) = 0;
    virtual void setBoolParam(const std::string& name, bool value) = 0;
    virtual void setRGBParam(const std::string& name, const FnRGB& value) = 0;
    // Which frames of which clip the next render reads.
    virtual void setFramesNeeded(const std::string& clip, double first, double last) = 0;
};

}  // namespace Foundry::Wrapper
