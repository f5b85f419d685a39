/*
 * Keeps a main and a clip-plane program for each combination of colour mode, transfer function and
 * shading gradient, and picks the pair for the section being drawn. BuildMissing fills the tables
 * and should come before Select, which otherwise finds empty entries and builds a fallback. Select
 * copies its choice into the two current references that the accessors hand out. Release drops the
 * programs and lets the next BuildMissing start over.
 */
#include "engine/gl/renderer/KivGLVolumeShaderTables.h"

#include <GL/glew.h>

#include "engine/gl/renderer/KivCgVolumeShader.h"
#include "engine/gl/renderer/KivGLVolumeBrick.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderStyle.h"

KivGLVolumeShaderTables::KivGLVolumeShaderTables() = default;
KivGLVolumeShaderTables::~KivGLVolumeShaderTables() = default;

// The order of the tests matters: the pointer is checked before it is used, and GL is asked only
// about a real name. The answer holds for the context current at the call.
bool KivGLVolumeShaderTables::Usable(const boost::shared_ptr<KivCgVolumeShader>& shader) {
    return shader && shader->Program() != kKivVolumeNoTexture &&
           glIsProgram(shader->Program()) == GL_TRUE;
}

// Once both tables are complete a call costs only the check of the simple program, so it can run
// each frame.
void KivGLVolumeShaderTables::BuildMissing() {
    if (!fShaderTablesBuilt) {
        // Tables with a program missing are built again by the next frame: the host may give
        // the sources then.
        bool whole = true;
        for (int color = 0; color < kKivVolumeColorModes; ++color) {
            for (int transfer = 0; transfer < 2; ++transfer) {
                for (int shading = 0; shading < 2; ++shading) {
                    KivVolumeSignature signature;
                    signature.colorMode = color;
                    signature.transferFunction = transfer;
                    signature.shadingGradient = shading;
                    auto& main = fMainShaders[color][transfer][shading];
                    auto& clipPlane = fClipPlaneShaders[color][transfer][shading];
                    if (!Usable(main)) main = GenerateShader(signature);
                    // The signature is reused for the clip-plane program, which differs only in
                    // its fragment source; setting this earlier would give the main program the
                    // wrong source.
                    signature.fragmentFile = kKivVolumeClipPlaneFragmentSource;
                    if (!Usable(clipPlane)) clipPlane = GenerateShader(signature);
                    whole = whole && Usable(main) && Usable(clipPlane);
                }
            }
        }
        fShaderTablesBuilt = whole;
    }
    if (!Usable(fSimpleClipPlaneShader)) {
        KivVolumeSignature simple;
        simple.fragmentFile = kKivVolumeSimpleClipPlaneFragmentSource;
        simple.colorMode = 0;
        fSimpleClipPlaneShader = GenerateShader(simple);
    }
}

bool KivGLVolumeShaderTables::Select(const KivRenderSettings& settings, bool volumeFromSurface) {
    const uint64_t style = settings.volumeStyle;
    // Only the value 1 turns shading on; any other counts as off.
    const int shadingSwitch = settings.volumeShading == 1 ? 1 : 0;
    int color = kKivVolumeColorPlain, transfer = 0, shading = shadingSwitch;
    if (style == KivVolumeStyle::Normal) {
        color = kKivVolumeColorFromVolumeColor;
    } else if (style == KivVolumeStyle::TransferFunction) {
        transfer = 1;
    } else if (style == KivVolumeStyle::SolidShaded) {
        color = kKivVolumeColorGradientSolid;
        shading = 1;
    }
    // A surface volume uses entry [0][0][0] of both tables, except in the solid shaded style,
    // which keeps its own programs.
    if (volumeFromSurface && style != KivVolumeStyle::SolidShaded) color = transfer = shading = 0;
    fCurrentMain = fMainShaders[color][transfer][shading];
    fCurrentClipPlane = fClipPlaneShaders[color][transfer][shading];
    // The fallback goes into the current reference only; the table entry stays as it is and is
    // tried first by the next Select.
    if (!Usable(fCurrentMain)) {
        KivVolumeSignature fallback;
        fCurrentMain = GenerateShader(fallback);
    }
    if (!Usable(fCurrentClipPlane)) {
        KivVolumeSignature fallback;
        fallback.fragmentFile = kKivVolumeClipPlaneFragmentSource;
        fCurrentClipPlane = GenerateShader(fallback);
    }
    return Usable(fCurrentMain);
}

void KivGLVolumeShaderTables::Release() {
    auto release = [](boost::shared_ptr<KivCgVolumeShader>& shader) {
        // A current program is often the same object as a table entry, so this call can reach it
        // twice, and the object lives until the last reference is reset.
        if (shader) shader->DeallocateShaderObject();
        shader.reset();
    };
    for (ShaderTable* table : {&fMainShaders, &fClipPlaneShaders})
        for (auto& byColor : *table)
            for (auto& byTransfer : byColor)
                for (auto& shader : byTransfer)
                    release(shader);
    fShaderTablesBuilt = false;
    release(fSimpleClipPlaneShader);
    release(fCurrentMain);
    release(fCurrentClipPlane);
}
