#include "state/source/KivIGLEngine.h"

KivGLEngineFactory gKivGLEngineFactory = nullptr;

std::unique_ptr<KivIGLEngine> KivCreateGLEngine() {
    if (gKivGLEngineFactory == nullptr) return nullptr;
    return gKivGLEngineFactory();
}
