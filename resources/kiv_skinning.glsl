// Vertex skinning on the GPU, shared by the vertex sources. With GPU_SKINNING every vertex
// follows up to four bones: positions through the bones' affine rows, directions through
// the bones' rotation quaternions. Without it (NO_GPU_SKINNING) nothing here declares a
// uniform or an attribute, and both functions return their input.

#ifdef GPU_SKINNING
attribute vec4 kiv_bone_indices;  // 0 to 255, not normalised
attribute vec4 kiv_bone_weights;

uniform vec4 row1_bone_matrices[GPU_SKINNING_MAXBONES];
uniform vec4 row2_bone_matrices[GPU_SKINNING_MAXBONES];
uniform vec4 row3_bone_matrices[GPU_SKINNING_MAXBONES];
uniform vec4 quaternion_direction_rotations[GPU_SKINNING_MAXBONES];
uniform int kiv_bonecount;  // 0 or less: the mesh is not skinned

int kivBoneSlot(float index) {
    return int(clamp(floor(index + 0.5), 0.0, float(GPU_SKINNING_MAXBONES - 1)));
}

// v rotated by the unit quaternion q = (x, y, z, w).
vec3 kivRotateByQuaternion(vec4 q, vec3 v) {
    return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}

vec3 kivBonePosition(float index, vec4 p) {
    int b = kivBoneSlot(index);
    return vec3(dot(row1_bone_matrices[b], p), dot(row2_bone_matrices[b], p),
                dot(row3_bone_matrices[b], p));
}

vec3 kivBoneDirection(float index, vec3 d) {
    return kivRotateByQuaternion(quaternion_direction_rotations[kivBoneSlot(index)], d);
}

vec4 kivSkinPosition(vec4 position) {
    if (kiv_bonecount < 1) return position;
    vec4 p = vec4(position.xyz, 1.0);
    vec4 i = kiv_bone_indices;
    vec4 w = kiv_bone_weights;
    return vec4(w.x * kivBonePosition(i.x, p) + w.y * kivBonePosition(i.y, p) +
                    w.z * kivBonePosition(i.z, p) + w.w * kivBonePosition(i.w, p),
                1.0);
}

vec3 kivSkinDirection(vec3 d) {
    if (kiv_bonecount < 1) return d;
    vec4 i = kiv_bone_indices;
    vec4 w = kiv_bone_weights;
    return w.x * kivBoneDirection(i.x, d) + w.y * kivBoneDirection(i.y, d) +
           w.z * kivBoneDirection(i.z, d) + w.w * kivBoneDirection(i.w, d);
}
#else
vec4 kivSkinPosition(vec4 position) { return position; }
vec3 kivSkinDirection(vec3 direction) { return direction; }
#endif
