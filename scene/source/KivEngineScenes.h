#pragma once
// The engine's named scenes for the life of the plug-in: the document's scene
// ("MainScene"), the material preview ("MaterialPreviewScene") and the private scenes of
// the on-canvas widgets ("AxisWidget", "ImageBasedLightWidget", "InfiniteLightWidget").
// The first request for a name creates an empty scene adapter. Caches on the GL side hold
// weak references to these scenes, so replacing a registered scene lets every cache built
// on the old one see it expire; a caller that keeps a shared reference may still use the
// old scene until it lets go.
//
// Unguarded: used only on the thread that calls the plug-in.

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

#include "engine/rendercore/source/datasources/TulISceneDataSource.h"

inline constexpr const char* kKivMainSceneName = "MainScene";
inline constexpr const char* kKivMaterialPreviewSceneName = "MaterialPreviewScene";
inline constexpr const char* kKivAxisWidgetSceneName = "AxisWidget";
inline constexpr const char* kKivImageBasedLightWidgetSceneName = "ImageBasedLightWidget";
inline constexpr const char* kKivInfiniteLightWidgetSceneName = "InfiniteLightWidget";

// Names in plain byte order.
extern std::map<std::string, boost::shared_ptr<TulISceneDataSource>> gEngineScenes;

// The scene registered under name; a new, empty KivSceneDataSourceAdapterImplementation,
// registered, when there is none.
boost::shared_ptr<TulISceneDataSource> GetEngineScene(const std::string& name);
// Drops the registry's reference to the scene under name, if any, and its entry.
void DestroyEngineScene(const std::string& name);
// Drops every reference, in name order, then empties the registry.
void DestroyEngineScenes();
