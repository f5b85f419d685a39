#pragma once
// The engine's internal error codes. Most operations take `int& err` first and return
// early while it is non-zero; Dispatch maps the code to the host's result code.

enum KivErrorCode : int {
    kKivNoError = 0,
    kKivErrFailure = 1,
    kKivErrBadInput = 2,       // such as a mesh without vertices
    kKivErrOutOfMemory = 3,    // also a failed preparation, such as a frame without a scene
    kKivErrInvalidCamera = 4,  // also a cancelled ray trace
};
