#pragma once
// Loads the engine's XML style documents by name through the host's resource callback and
// keeps the parsed document. One provider holds one document: every caller asks for
// "oncanvascontrols.xml", so once a document is cached it is the answer to every name.
//
// The text arrives in one process-wide 65,536-byte buffer (the host is told 65,535 bytes,
// so the text always ends with a zero). Host thread only; fetches never overlap.

#include <memory>

#include "state/source/KivHostCallbacks.h"

class TiXmlDocument;

// The resource document of the on-canvas colour schemes and style sheets.
inline constexpr const char* kKivOnCanvasControlsDocument = "oncanvascontrols.xml";

class KivXMLDocProvider {
  public:
    explicit KivXMLDocProvider(KivResourceProviderCallback callback);
    ~KivXMLDocProvider();
    KivXMLDocProvider(const KivXMLDocProvider&) = delete;
    KivXMLDocProvider& operator=(const KivXMLDocProvider&) = delete;

    // The cached document, whatever the name; else the named resource fetched and parsed.
    // Null without a name or a callback, when the host answers non-zero or when the text
    // does not parse (nothing is cached then, so the next call asks again).
    TiXmlDocument* GetXMLDoc(const char* name);

  private:
    KivResourceProviderCallback mCallback;
    std::unique_ptr<TiXmlDocument> mDocument;
};
