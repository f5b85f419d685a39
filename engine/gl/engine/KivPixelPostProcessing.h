#pragma once
// Alpha post-processing of 8-bit pixels in the host's BGRA byte order (blue, green, red,
// alpha), and the raw debug dumps of read-back frames.
//
// The flags are the frame's analysis bits: KIV_POSTPROCESS_INVERT_ALPHA (alpha becomes
// 255 - alpha) and then KIV_POSTPROCESS_DIVIDE_BY_ALPHA (colour times 255 / alpha, truncated,
// for alpha other than 0 and 255; quotients above 255 are stored as 255). Other bits are
// ignored. The buffer form spreads rows over the task scheduler and returns when every row is
// done; call it from one thread at a time (the row partitioner is shared).

#include <cstdint>
#include <string>

void KivPostProcessRGBAUnsignedByteQuad(unsigned char* pixel, unsigned int flags);
// height rows of width 4-byte pixels, row r at pixels + r x rowBytes; x and y are not used.
void KivPostProcessRGBABuffer(int x, int y, int width, int height, int rowBytes,
                              unsigned char* pixels, unsigned int flags);

// A depth read-back (one float d per pixel, rows packed at 4 x width bytes) turned in place
// into a grey image of 1 - d with alpha where d < 1 (|d - 1| > 0.000001): four floats a
// pixel for 32 bits per channel (1.0 or 0.0 alpha), else four bytes (grey truncated from
// (1 - d) x 255, alpha 255 or 0). The caller's buffer must hold 16 x width bytes a row for
// 32 bits. Returns the row bytes of the result.
int32_t KivConvertDepthToGrey(unsigned char* pixels, int width, int height, int bitsPerChannel);

// Two files per call into folder (the engine's dump setting, path separator included; empty:
// no dumps), numbered by one process-wide counter so that no two dumps share a name: the
// width x height x 4 bytes as they stand ("n_Render_tag_W_x_H_rbR_Mode_m.raw"), then an RGB
// image composited over (200, 0, 0) ("..._RGB.raw"). Files that cannot be written are skipped.
void KivDumpRawFile(const std::string& folder, int width, int height, int rowBytes, const char* tag,
                    unsigned long long mode, unsigned char* pixels);
