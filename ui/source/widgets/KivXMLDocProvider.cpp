#include "ui/source/widgets/KivXMLDocProvider.h"

#include <tinyxml.h>

#include <array>
#include <cstring>

namespace {

constexpr int kTextBufferBytes = 65536;

char* SharedTextBuffer() {
    static std::array<char, kTextBufferBytes> buffer;
    return buffer.data();
}

}  // namespace

KivXMLDocProvider::KivXMLDocProvider(KivResourceProviderCallback callback) : mCallback(callback) {}

KivXMLDocProvider::~KivXMLDocProvider() = default;

TiXmlDocument* KivXMLDocProvider::GetXMLDoc(const char* name) {
    if (mDocument) return mDocument.get();
    if (name == nullptr || mCallback == nullptr) return nullptr;
    // Hosts copy the text without a terminator, and the host is told one byte less than
    // the buffer holds, so a cleared buffer always ends the text.
    char* text = SharedTextBuffer();
    std::memset(text, 0, kTextBufferBytes);
    if (mCallback(name, text, kTextBufferBytes - 1) != 0) return nullptr;
    auto document = std::make_unique<TiXmlDocument>(name);
    document->Parse(text);
    if (document->Error()) return nullptr;
    mDocument = std::move(document);
    return mDocument.get();
}
