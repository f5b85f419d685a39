#pragma once
// What kind of scene the host built: a volume scene (its first mesh is a volume) or a
// spherical panorama (one mesh named "Spherical_Panorama" beside the ground plane).

struct KivScene;

inline constexpr const char* kKivSphericalPanoramaMeshName = "Spherical_Panorama";

// The volume flag of the first mesh; false for a null scene or one without meshes.
bool KivIsVolume(const KivScene* scene);
// Exactly two meshes, exactly one of them not a ground plane, and that one named
// "Spherical_Panorama".
bool IsSphericalPanorama(const KivScene* scene);
