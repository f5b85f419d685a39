#pragma once
// One parameter value of the optical-flow kit's host: a type tag and a slot per kind. The
// kit may ask for a value at any time; every parameter here holds one constant value, so
// the time is accepted and ignored. A getter of the wrong kind is a programming error.

#include "kronos/stereokronoslibrary/KronosAssert.h"
#include "platform/opticalflow/FnClipAndHost.h"

namespace Foundry::Wrapper {

struct ParamDescription {
    enum Type : int {
        eDoubleParam = 1,
        eIntParam = 2,
        eBoolParam = 3,
        eRGBParam = 4,
        e2DDoubleParam = 6,
    };
};

class ParamValue {
  public:
    ParamValue() = default;
    static ParamValue Double(double value) {
        ParamValue p(ParamDescription::eDoubleParam);
        p._double = value;
        return p;
    }
    static ParamValue Int(int value) {
        ParamValue p(ParamDescription::eIntParam);
        p._int = value;
        return p;
    }
    static ParamValue Bool(bool value) {
        ParamValue p(ParamDescription::eBoolParam);
        p._bool = value;
        return p;
    }
    static ParamValue RGB(FnRGB value) {
        ParamValue p(ParamDescription::eRGBParam);
        p._rgb = value;
        return p;
    }
    static ParamValue Double2D(FnDouble2 value) {
        ParamValue p(ParamDescription::e2DDoubleParam);
        p._2d[0] = static_cast<float>(value.x);
        p._2d[1] = static_cast<float>(value.y);
        return p;
    }

    int type() const { return _t; }

    double getDoubleValue(double /*time*/) const {
        KRONOS_ASSERT(ParamDescription::eDoubleParam == _t);
        return _double;
    }
    int getIntValue(double /*time*/) const {
        KRONOS_ASSERT(ParamDescription::eIntParam == _t);
        return _int;
    }
    bool getBoolValue(double /*time*/) const {
        KRONOS_ASSERT(ParamDescription::eBoolParam == _t);
        return _bool;
    }
    FnRGB getRGBValue(double /*time*/) const {
        KRONOS_ASSERT(ParamDescription::eRGBParam == _t);
        return _rgb;
    }
    FnDouble2 get2DDoubleValue(double /*time*/) const {
        KRONOS_ASSERT(ParamDescription::e2DDoubleParam == _t);
        return {_2d[0], _2d[1]};
    }

  private:
    explicit ParamValue(int type) : _t(type) {}

    int _t = 0;
    double _double = 0.0;
    bool _bool = false;
    int _int = 0;
    FnRGB _rgb{};
    float _2d[2] = {};
};

}  // namespace Foundry::Wrapper
