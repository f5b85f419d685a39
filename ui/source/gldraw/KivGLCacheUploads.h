#pragma once
// The upload steps that the drawing caches share: handing one vertex array to a GPU stream,
// and leaving no array or element buffer bound for the code that draws next.

class AttributeStreamState;

// Assigns data (count vertices of `components` values, the stream type `type`) to stream,
// enables it and uploads it into the stream's own GPU buffer.
void KivUploadCacheStream(AttributeStreamState& stream, int type, const void* data, int components,
                          int count);
// Binds array buffer 0 and element buffer 0.
void KivUnbindCacheArrayBuffers();
