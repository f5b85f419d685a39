/*
 * Keeps one layer's render record, parameter block and data slot together and sends every selector
 * with that same block and slot. The block points at the record, so the host reads back from the
 * record it filled. The helpers turn the record's parallel render-mode arrays and the result words
 * into text.
 */
#include "host/HostLayer.h"

#include "host/HostImage.h"
#include "platform/os/PlatformHandles.h"

namespace marvane_host {

namespace {

// Exactly one of the low five bits must be set to name a group: 0x24 & 0x1F is 0x4, "edges", while
// 0x3 or 0 gives "other".
const char* GroupOf(uint64_t bits) {
    switch (bits & 0x1F) {
        case 0x1:
            return "volume";
        case 0x2:
            return "faces";
        case 0x4:
            return "edges";
        case 0x8:
            return "vertices";
        case 0x10:
            return "stereo";
        default:
            return "other";
    }
}

}  // namespace

HostLayer::HostLayer(const MarvanePlugin& plugin, bool memoryHooks)
    : mPlugin(plugin),
      mRecord(std::make_unique<RenderRecord>()),
      mParameters(std::make_unique<KivPluginParameterBlock>()) {
    if (memoryHooks) {
        mRecord->allocationHook = &HostAllocate;
        mRecord->releaseHook = &HostRelease;
    }
    mParameters->record = mRecord.get();
}

HostLayer::~HostLayer() {
    // Finish comes before the handle is disposed of, because Call still passes mData to the
    // plug-in. Without the handshake version in the record no Finish is sent.
    if (mRecord->engine != nullptr && mRecord->version == kKivHandshakeVersion) Finish();
    if (mData != 0) PlatformDisposeHandle(reinterpret_cast<PlatformHandle>(mData));
}

int16_t HostLayer::Call(int16_t selector) {
    return mPlugin.Call(selector, *mParameters, mData);
}

std::vector<RenderModeRow> HostLayer::RenderModes() const {
    std::vector<RenderModeRow> rows;
    const RenderRecord& record = *mRecord;
    if (record.renderModeNames == nullptr || record.renderModeStyles == nullptr ||
        record.renderModeCapabilities == nullptr)
        return rows;
    // One index reads all three arrays, so a table lacking any of them is returned empty above.
    for (int i = 0; i < record.renderModeCount; ++i) {
        RenderModeRow row;
        row.key = Utf8FromUtf16(record.renderModeNames[i]);
        const std::size_t equals = row.key.find('=');
        // A key without "=" serves as its own name.
        row.name = equals != std::string::npos ? row.key.substr(equals + 1) : row.key;
        row.bits = record.renderModeCapabilities[i];
        row.style = record.renderModeStyles[i];
        row.group = GroupOf(row.bits);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string DescribeHostResult(int16_t result) {
    switch (result) {
        case 0:
            return "no error";
        case -108:
            return "out of memory (-108)";
        case -30501:
            return "bad input (-30501)";
        case -50:
            return "engine failure (-50)";
        case MarvanePlugin::kNotWritten:
            return "no answer: the handshake was refused";
        default:
            return "engine result " + std::to_string(result);
    }
}

}  // namespace marvane_host
