/*
 * Keeps a record of one texture unit's target, texture, filters and wrap modes, and moves it to or
 * from GL. The Bind and Set calls change the record and send that part to GL at once, Apply sends
 * the whole record again, and Read fills it from GL. Every GL access first makes the record's unit
 * active and leaves it so. Filter and wrap modes live in the bound texture, so binding has to come
 * before setting them.
 */
#include "opengl_core/KivGLTextureUnitState.h"

#include <GL/glew.h>

#include <utility>

#include "opengl_core/KivGLErrors.h"
#include "opengl_core/KivGLNames.h"

namespace {
// Filters take indices 0 to 2 and wrap modes 3 and 4. The lookup below repeats the length as 5, so
// both change together.
constexpr GLenum kFilterWrapTable[] = {GL_LINEAR, GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT,
                                       GL_CLAMP_TO_EDGE};
}

uint32_t KivTextureFilterWrapValue(int32_t index) {
    return index >= 0 && index < 5 ? kFilterWrapTable[index] : GL_NEAREST;
}

// The previously active unit is not restored, so later direct GL texture calls act on this one.
void KivRTextureUnitState::ActivateUnit() const {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    KIV_CHECK_GL();
}

// The bind goes first; otherwise the parameters would land in the texture bound before.
void KivRTextureUnitState::Apply() {
    ApplyTextureObjectBind();
    ApplyTextureUnitParameters();
}

void KivRTextureUnitState::ApplyTextureObjectBind() {
    ActivateUnit();
    // Binding the marker would create a texture of that name; it means none.
    glBindTexture(target, texture == kInvalidGLName ? 0 : texture);
    KIV_CHECK_GL();
}

void KivRTextureUnitState::ApplyTextureUnitParameters() {
    ActivateUnit();
    const std::pair<GLenum, uint32_t> parameters[] = {{GL_TEXTURE_MIN_FILTER, minFilter},
                                                      {GL_TEXTURE_MAG_FILTER, magFilter},
                                                      {GL_TEXTURE_WRAP_S, wrapS},
                                                      {GL_TEXTURE_WRAP_T, wrapT},
                                                      {GL_TEXTURE_WRAP_R, wrapR}};
    for (const auto& [parameter, value] : parameters) {
        glTexParameteri(target, parameter, static_cast<GLint>(value));
        KIV_CHECK_GL();
    }
}

void KivRTextureUnitState::Read() {
    ActivateUnit();
    GLenum bindingQuery = GL_TEXTURE_BINDING_2D;
    if (target == GL_TEXTURE_RECTANGLE) bindingQuery = GL_TEXTURE_BINDING_RECTANGLE;
    if (target == GL_TEXTURE_3D) bindingQuery = GL_TEXTURE_BINDING_3D;
    GLint name = 0;
    glGetIntegerv(bindingQuery, &name);
    KIV_CHECK_GL();
    texture = static_cast<uint32_t>(name);
    // Fields and parameters pair up by position, so the two arrays must keep the same order.
    uint32_t* fields[] = {&minFilter, &magFilter, &wrapS, &wrapT, &wrapR};
    const GLenum parameters[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                 GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int i = 0; i < 5; ++i) {
        GLint value = 0;
        glGetTexParameteriv(target, parameters[i], &value);
        KIV_CHECK_GL();
        *fields[i] = static_cast<uint32_t>(value);
    }
}

// Works on the texture bound to target, whose level 0 must already be filled.
void KivRTextureUnitState::GenerateMipMap() const {
    ActivateUnit();
    glGenerateMipmap(target);
    KIV_CHECK_GL();
}

// The recorded filters and wrap modes are neither sent nor reread here, so they may still describe
// the previous texture.
void KivRTextureUnitState::Bind(uint32_t newTarget, int32_t name) {
    target = newTarget;
    texture = static_cast<uint32_t>(name);
    ApplyTextureObjectBind();
}

void KivRTextureUnitState::Bind1DTexture(int32_t name) {
    Bind(GL_TEXTURE_1D, name);
}
void KivRTextureUnitState::Bind2DTexture(int32_t name) {
    Bind(GL_TEXTURE_2D, name);
}
void KivRTextureUnitState::Bind3DTexture(int32_t name) {
    Bind(GL_TEXTURE_3D, name);
}
void KivRTextureUnitState::Bind2DRectTexture(int32_t name) {
    Bind(GL_TEXTURE_RECTANGLE, name);
}

void KivRTextureUnitState::SetUnitState(int32_t filterMode, int32_t wrapMode) {
    minFilter = KivTextureFilterWrapValue(filterMode);
    // Magnification has no mipmap modes, so trilinear becomes mipmapped minification with plain
    // linear magnification.
    magFilter = KivTextureFilterWrapValue(filterMode == kKivFilterTrilinear ? kKivFilterLinear
                                                                            : filterMode);
    wrapS = wrapT = wrapR = KivTextureFilterWrapValue(wrapMode);
}

// Does not bind: the modes go to whatever texture the unit has on newTarget, so call the matching
// Bind first.
void KivRTextureUnitState::SetState(uint32_t newTarget, int32_t filterMode, int32_t wrapMode) {
    target = newTarget;
    SetUnitState(filterMode, wrapMode);
    ApplyTextureUnitParameters();
}

void KivRTextureUnitState::Set1DTextureUnitState(int32_t filterMode, int32_t wrapMode) {
    SetState(GL_TEXTURE_1D, filterMode, wrapMode);
}
void KivRTextureUnitState::Set2DTextureUnitState(int32_t filterMode, int32_t wrapMode) {
    SetState(GL_TEXTURE_2D, filterMode, wrapMode);
}
// Rectangle textures accept neither mipmap filters nor GL_REPEAT, so pass linear or nearest with
// clamping.
void KivRTextureUnitState::Set2DRectTextureUnitState(int32_t filterMode, int32_t wrapMode) {
    SetState(GL_TEXTURE_RECTANGLE, filterMode, wrapMode);
}
void KivRTextureUnitState::Set3DTextureUnitState(int32_t filterMode, int32_t wrapMode) {
    SetState(GL_TEXTURE_3D, filterMode, wrapMode);
}
