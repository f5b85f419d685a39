#pragma once
// The host that the optical-flow kit sees when it interpolates between two views: the
// retiming parameters below, fixed for the host's life, the clips "Source" (the views as
// frames 0 and 1), "Warp" (empty) and "ForegroundMask" (the masks, when both are given),
// and the requested time, which is what "timingFrame" answers.
//
// Clip is a KronosStereoInterpolateClip; clips are copied in. Not locked: one thread at a
// time sets the time and renders.

#include <string>

#include "kronos/stereokronoslibrary/KronosHost.h"
#include "kronos/stereokronoslibrary/KronosParameter.h"

inline constexpr char kKronosTimingFrame[] = "timingFrame";
inline constexpr char kKronosUseMask[] = "useMask";

template <class Clip>
class KronosStereoInterpolateHost
    : public Foundry::Wrapper::SimpleHost<Foundry::Wrapper::ParamValue, Clip> {
  public:
    using ParamValue = Foundry::Wrapper::ParamValue;

    // maskClip: null, or a valid clip of the two masks.
    KronosStereoInterpolateHost(const Clip& source, const Clip* maskClip) {
        this->addParam("timing", ParamValue::Int(1));
        this->addParam("timingSpeed", ParamValue::Double(0.1));
        this->addParam(kKronosTimingFrame, ParamValue::Double(0.0));
        this->addParam(kKronosUseMask,
                       ParamValue::Bool(maskClip != nullptr && maskClip->isValid()));
        this->addParam("vectorDetail", ParamValue::Double(0.2));
        this->addParam("globalSmoothness", ParamValue::Double(500.0));
        this->addParam("localSmoothness", ParamValue::Double(500.0));
        this->addParam("smoothingIterations", ParamValue::Int(5));
        this->addParam("useOcclusions", ParamValue::Bool(false));
        this->addParam("correctLuminance", ParamValue::Bool(false));
        this->addParam("errorThreshold", ParamValue::Double(0.0));
        this->addParam("blockSize", ParamValue::Int(6));
        this->addParam("redWeight", ParamValue::Double(0.2989));
        this->addParam("greenWeight", ParamValue::Double(0.5866));
        this->addParam("blueWeight", ParamValue::Double(0.1144));
        this->addParam("filtering", ParamValue::Int(1));
        this->addParam("buildFrom", ParamValue::Int(1));
        this->addParam("show", ParamValue::Int(0));
        this->addParam("shutterTime", ParamValue::Double(0.0));
        this->addParam("shutterSamples", ParamValue::Int(1));
        this->addParam("automaticShutterTime", ParamValue::Bool(false));
        this->addParam("mode", ParamValue::Int(2));
        this->addParam("showVectors", ParamValue::Bool(false));
        this->addClip("Source", source);
        this->addClip("Warp", Clip());
        this->addClip("ForegroundMask",
                      maskClip != nullptr && maskClip->isValid() ? *maskClip : Clip());
    }

    // "timingFrame" is the requested time, whatever was declared.
    double getDoubleParam(const std::string& name, double time) const override {
        KRONOS_ASSERT(this->paramExists(name));
        if (name == kKronosTimingFrame) return fRequestedTime;
        return Foundry::Wrapper::SimpleHost<ParamValue, Clip>::getDoubleParam(name, time);
    }

    void SetRequestedTime(double t) { fRequestedTime = t; }
    double RequestedTime() const { return fRequestedTime; }

  private:
    double fRequestedTime = 0.0;
};
