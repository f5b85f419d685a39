#include "engine/multipassgraph/KivMasterRenderer.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "base/source/KivLog.h"
#include "engine/multipassgraph/KivMultiPassException.h"
#include "engine/multipassgraph/KivMultiPassXMLAttributes.h"
#include "state/source/KivRenderSettings.h"
#include "state/source/KivRenderSettingsDefaults.h"
#include "state/source/KivRenderStyle.h"

namespace {

constexpr size_t kLongestFaceStyleText = 254;

// Host face-style names, tested in this order as substrings of the text: the depth style
// without colour comes before the plain depth style that it contains.
struct FaceStyleName {
    const char* name;
    uint64_t style;
    bool unlitTexture;
};
constexpr FaceStyleName kFaceStyleNames[] = {
    {"k3DStyleSmooth", KivFaceStyle::Smooth, false},
    {"k3DStyleDepthNoColor", KivFaceStyle::DepthNoColor, false},
    {"k3DStyleDepth", KivFaceStyle::DepthMap, false},
    {"k3DStyleNormals", KivFaceStyle::Normals, false},
    {"k3DStyleAllWhite", KivFaceStyle::AllWhite, false},
    {"k3DDiffuseLightingOnly", KivFaceStyle::LightingOnly, false},
    {"k3DStyleUnlitTexture", KivFaceStyle::Smooth, true},
};

void ReadFaceStyle(const TiXmlElement* element, KivRenderSettings& settings) {
    const char* text = element != nullptr ? element->GetText() : nullptr;
    if (text == nullptr || text[0] == '\0' || std::strlen(text) > kLongestFaceStyleText) return;
    for (const FaceStyleName& entry : kFaceStyleNames) {
        if (std::strstr(text, entry.name) == nullptr) continue;
        settings.faceStyle = entry.style;
        if (entry.unlitTexture) {
            settings.unlitTextureShowsTexture = 1;
            settings.unlitTextureVisible = 1;
        }
        return;
    }
    throw KivMultiPassException::At(kKivMPValueRejected, element, "face_style", text);
}

}  // namespace

KivMasterRenderer::KivMasterRenderer() {
    fSettings.reserve(kSettingsRoom);
}

KivMasterRenderer::~KivMasterRenderer() = default;

KivRenderSettings* KivMasterRenderer::RegisterAndParseRenderSettingsThrow(
    const TiXmlElement* element) {
    if (element == nullptr) throw KivMultiPassException::NoElement("faces");
    auto settings = std::make_unique<KivRenderSettings>();
    InitializeRenderSettings(*settings);
    const TiXmlElement* faces = element->FirstChildElement("faces");
    if (faces == nullptr) throw KivMultiPassException::At(kKivMPChildMissing, element, "faces");
    settings->facesOn = GetBooleanValueFromTextElement(faces->FirstChildElement("render_faces"), 1);
    settings->shadowsOn =
        GetBooleanValueFromTextElement(faces->FirstChildElement("render_shadows"), 1);
    ReadFaceStyle(faces->FirstChildElement("face_style"), *settings);
    fSettings.push_back(std::move(settings));
    return fSettings.back().get();
}

void KivMasterRenderer::RegisterSamplerBinding(const KivKernelImageInput& input) {
    writeXMLlog("\tRT: Registering sampler binding: %s %d\n", input.sampler, input.slot);
    for (KivGLRenderTarget& target : fRenderTargets) {
        if (!KivSameName(target.name, input.sampler)) continue;
        if (target.slots < input.slot + 1) {
            writeXMLlog("\tRT: Upgrading render target %s to %d slots!\n", target.name, input.slot);
            target.slots = input.slot + 1;
        }
        return;
    }
    KivGLRenderTarget target;
    target.precision = input.precision;
    target.slots = input.slot + 1;
    std::snprintf(target.name, sizeof target.name, "%s", input.sampler);
    fRenderTargets.push_back(target);
    writeXMLlog("\tRT: Registering render target %s (initially %d slots)!\n", target.name,
                target.slots);
}
