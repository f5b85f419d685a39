#include "engine/rendercore/source/datasources/TulIDataSource.h"

#include <cstdio>

std::string HashFromDouble(double value) {
    // Sized from the formatted length: a huge value needs hundreds of digits, and a cut
    // text would make different values hash alike.
    const int length = std::snprintf(nullptr, 0, "%10.10lf", value);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%10.10lf", value);
    return text;
}

std::string HashFromString(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

bool DataSourceChanged(const TulIDataSource* a, const TulIDataSource* b) {
    if (a == nullptr || b == nullptr) return (a == nullptr) != (b == nullptr);
    return a->GetHash() != b->GetHash();
}

void TulIDataSource::FromDouble(double value) {
    mHash = HashFromDouble(value);
}

void TulIDataSource::FromString(const char* text) {
    mHash = HashFromString(text);
}
