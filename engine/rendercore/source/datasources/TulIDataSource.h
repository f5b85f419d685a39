#pragma once
// The base of every data source: the objects through which the renderers see the scene
// without reading the host's records. Each carries a content hash, a text that changes
// whenever the content the renderers cache changes, and a unique id that names the object
// across frames. Hashes are only ever compared for equality, byte for byte.
//
// Protocol of a cache: build from a source, keep GetHash(); next frame HashChanged(kept)
// says whether to rebuild. Sources refresh their hash in UpdateHash when built and when
// the scene synchronises, before the renderers run.
//
// Data sources are shared through boost::shared_ptr, almost always to const; caches hold
// boost::weak_ptr and lock it at each use. Worker loops call const operations
// concurrently, so implementations keep their const operations free of unsynchronised
// writes.

#include <string>

class TulIDataSource {
  public:
    TulIDataSource() = default;
    virtual ~TulIDataSource() = default;

    // Recomputes the hash from the current content.
    virtual void UpdateHash() = 0;

    const std::string& GetHash() const { return mHash; }
    const std::string& UniqueID() const { return mUniqueID; }
    bool SameHash(const std::string& hash) const { return mHash == hash; }
    bool HashChanged(const std::string& hash) const { return mHash != hash; }

    // The hash becomes value written as "%10.10lf" (0.5 gives "0.5000000000").
    void FromDouble(double value);
    // The hash becomes text; a null text gives the empty hash.
    void FromString(const char* text);

  protected:
    TulIDataSource(const TulIDataSource&) = default;
    TulIDataSource& operator=(const TulIDataSource&) = default;

    std::string mHash;      // empty after construction; subclasses set it
    std::string mUniqueID;  // empty after construction; subclasses set it
};

// value written as "%10.10lf": fixed point, ten decimals, at least ten characters, however
// many digits the value needs.
std::string HashFromDouble(double value);
// The text as a hash; a null text gives the empty hash.
std::string HashFromString(const char* text);
// True when exactly one of the two is null, false when both are, otherwise whether their
// hashes differ.
bool DataSourceChanged(const TulIDataSource* a, const TulIDataSource* b);
