/*
 * Reads the mesh-repair colour scheme and copies its colours into a lookup table, keeping both for
 * later calls. Dropping the scheme leaves the table as it is.
 */
#include "engine/gl/renderer/KivGLMeshRepairColors.h"

#include <boost/make_shared.hpp>
#include <cstddef>
#include <exception>

#include "engine/rendercore/source/geometry/TulColorLookupTable.h"
#include "state/source/RenderState.h"
#include "ui/source/widgets/KivXMLDocProvider.h"
#include "ui/source/widgets/MeshRepairTypeColorScheme.h"

// Constructor and destructor are defined here because deleting the scheme through its unique_ptr
// needs the complete type, which the header merely declares.
KivGLMeshRepairColors::KivGLMeshRepairColors() = default;
KivGLMeshRepairColors::~KivGLMeshRepairColors() = default;

void KivGLMeshRepairColors::Load(const RenderState* state) {
    if (!fMeshRepairColorScheme && state != nullptr) {
        try {
            KivXMLDocProvider provider(state->resourceProvider);
            auto scheme = std::make_unique<MeshRepairTypeColorScheme>(&provider);
            scheme->LoadScheme(kKivOnCanvasControlsDocument);
            // The provider is local to this block while the scheme lives on, so the scheme must
            // let go of it first.
            scheme->SetXMLDocProvider(nullptr);
            fMeshRepairColorScheme = std::move(scheme);
        } catch (const std::exception&) {
            fMeshRepairColorScheme.reset();
        }
    }
    if (fMeshRepairColors) return;
    fMeshRepairColors = boost::make_shared<TulColorLookupTable>(kKivMeshRepairColorEntries);
    if (!fMeshRepairColorScheme) return;
    const auto& colours = fMeshRepairColorScheme->GetColors();
    for (int i = 0; i < kKivMeshRepairTypeCount; ++i)
        fMeshRepairColors->AssignColor(i, colours[static_cast<std::size_t>(i)]);
}

void KivGLMeshRepairColors::DropScheme() {
    fMeshRepairColorScheme.reset();
}
