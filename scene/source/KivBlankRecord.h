#pragma once
// A tag for the constructors of host records that build the record with every byte zero.
// Most host records have two starting states: the one their creation function documents
// (the default constructor), and the bare zero fill that the host or the engine gets from a
// cleared block (for example the render settings inside a fresh render state, or a scene
// before its globals are set). Construct with kKivBlankRecord for the second.

struct KivBlankRecord {
    explicit KivBlankRecord() = default;
};

inline constexpr KivBlankRecord kKivBlankRecord{};
