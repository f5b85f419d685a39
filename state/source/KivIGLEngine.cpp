/*
 * Keeps the engine factory slot and creates engines through it.
 */
#include "state/source/KivIGLEngine.h"

KivGLEngineFactory& KivInstalledGLEngineFactory() {
    // Function-local, so static initialisers elsewhere can already assign it.
    static KivGLEngineFactory factory = nullptr;
    return factory;
}

std::unique_ptr<KivIGLEngine> KivCreateGLEngine() {
    const KivGLEngineFactory factory = KivInstalledGLEngineFactory();
    if (factory == nullptr) return nullptr;
    return factory();
}
