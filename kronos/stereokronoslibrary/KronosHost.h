#pragma once
// A host for the optical-flow kit whose parameters and clips are declared once, by name,
// and never change: Value is the parameter record (ParamValue), Clip the clip type, stored
// by value. The kit only reads; the setters are refused.
//
// Integrals and derivatives are taken over whole frames: the sum of the value at t0,
// t0 + 1, ... while below t1, and (value(t + 1) - value(t - 1)) / 2.
//
// Not locked: filled on construction, then only read.

#include <map>
#include <string>

#include "kronos/stereokronoslibrary/KronosAssert.h"
#include "platform/opticalflow/FnClipAndHost.h"

namespace Foundry::Wrapper {

template <class Value, class Clip>
class SimpleHost : public HostI<typename Clip::Texture> {
  public:
    using Texture = typename Clip::Texture;

    void addParam(const std::string& name, const Value& value) {
        KRONOS_ASSERT(!paramExists(name));
        fParams.emplace(name, value);
    }
    void addClip(const std::string& name, const Clip& clip) {
        KRONOS_ASSERT(!clipExists(name));
        fClips.emplace(name, clip);
    }

    bool paramExists(const std::string& name) const override { return fParams.count(name) != 0; }
    double getDoubleParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(paramExists(name));
        return fParams.at(name).getDoubleValue(time);
    }
    int getIntParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(paramExists(name));
        return fParams.at(name).getIntValue(time);
    }
    bool getBoolParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(paramExists(name));
        return fParams.at(name).getBoolValue(time);
    }
    FnRGB getRGBParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(paramExists(name));
        return fParams.at(name).getRGBValue(time);
    }
    // Colours here have no alpha: an RGB parameter answers.
    FnRGB getRGBAParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(paramExists(name));
        return fParams.at(name).getRGBValue(time);
    }
    FnDouble2 get2DDoubleParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(paramExists(name));
        return fParams.at(name).get2DDoubleValue(time);
    }
    double integrateDoubleParam(const std::string& name, double t0, double t1) const override {
        KRONOS_ASSERT(paramExists(name));
        double sum = 0.0;
        for (double t = t0; t < t1; t += 1.0)
            sum += getDoubleParam(name, t);
        return sum;
    }
    double differentiateDoubleParam(const std::string& name, double t) const override {
        KRONOS_ASSERT(paramExists(name));
        return (getDoubleParam(name, t + 1.0) - getDoubleParam(name, t - 1.0)) * 0.5;
    }
    FnDouble2 integrate2DDoubleParam(const std::string& name, double t0, double t1) const override {
        KRONOS_ASSERT(paramExists(name));
        FnDouble2 sum;
        for (double t = t0; t < t1; t += 1.0) {
            const FnDouble2 value = get2DDoubleParam(name, t);
            sum.x += value.x;
            sum.y += value.y;
        }
        return sum;
    }
    FnDouble2 differentiate2DDoubleParam(const std::string& name, double t) const override {
        KRONOS_ASSERT(paramExists(name));
        const FnDouble2 after = get2DDoubleParam(name, t + 1.0);
        const FnDouble2 before = get2DDoubleParam(name, t - 1.0);
        return {(after.x - before.x) * 0.5, (after.y - before.y) * 0.5};
    }

    ClipI<Texture>& getClip(const std::string& name) override {
        KRONOS_ASSERT(clipExists(name));
        return fClips.at(name);
    }
    bool clipExists(const std::string& name) const override { return fClips.count(name) != 0; }

    void setDoubleParam(const std::string&, double) override { KRONOS_ASSERT(false); }
    void setBoolParam(const std::string&, bool) override { KRONOS_ASSERT(false); }
    void setRGBParam(const std::string&, const FnRGB&) override { KRONOS_ASSERT(false); }
    void setFramesNeeded(const std::string&, double, double) override { KRONOS_ASSERT(false); }

  private:
    std::map<std::string, Value> fParams;
    std::map<std::string, Clip> fClips;
};

}  // namespace Foundry::Wrapper
