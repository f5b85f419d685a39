#pragma once
// The integer rectangle of viewports, clipping rectangles and tiles: a left column x, a top row
// y, a width and a height in pixels, and a tag that every use here leaves 0 and that copies go
// along with. Right and bottom edges are exclusive (getRight() = x + width); a rectangle with a
// width or height of 0 or less is empty (isValid() is false). A plain value, copied freely.

#include <algorithm>
#include <cstdint>

namespace Quor {

class IRect {
  public:
    virtual ~IRect() = default;
};

class IRect2D : public virtual IRect {
  public:
    IRect2D() = default;
    IRect2D(int x, int y, int width, int height, int tag = 0)
        : mnX(x), mnY(y), mnWidth(width), mnHeight(height), mnTag(tag) {}
    IRect2D(const IRect2D& other) = default;
    IRect2D& operator=(const IRect2D& other) = default;
    ~IRect2D() override = default;

    // The rectangle between two edge pairs, right and bottom exclusive; tag 0.
    static IRect2D FromEdges(int left, int top, int right, int bottom) {
        return IRect2D(left, top, right - left, bottom - top);
    }

    virtual int getTag() const { return mnTag; }
    virtual int getWidth() const { return mnWidth; }
    virtual int getHeight() const { return mnHeight; }
    virtual int getX() const { return mnX; }
    virtual int getY() const { return mnY; }
    virtual int getLastX() const { return mnX + mnWidth - 1; }
    virtual int getLastY() const { return mnY + mnHeight - 1; }
    virtual int getLeft() const { return mnX; }
    virtual int getTop() const { return mnY; }
    virtual int getMinX() const { return mnX; }
    virtual int getMinY() const { return mnY; }
    virtual int getRight() const { return mnX + mnWidth; }
    virtual int getBottom() const { return mnY + mnHeight; }
    virtual bool isValid() const { return mnWidth > 0 && mnHeight > 0; }

    // The overlap of the two, tag 0; empty (width or height ≤ 0) when they are disjoint.
    virtual IRect2D intersect(const IRect2D& other) const {
        const int left = std::max(other.getLeft(), mnX);
        const int top = std::max(other.getTop(), mnY);
        const int right = std::min(other.getRight(), getRight());
        const int bottom = std::min(other.getBottom(), getBottom());
        return IRect2D(left, top, right - left, bottom - top);
    }

    friend bool operator==(const IRect2D& a, const IRect2D& b) {
        return a.mnX == b.mnX && a.mnY == b.mnY && a.mnWidth == b.mnWidth &&
               a.mnHeight == b.mnHeight && a.mnTag == b.mnTag;
    }

  private:
    int32_t mnX = 0;
    int32_t mnY = 0;
    int32_t mnWidth = 0;
    int32_t mnHeight = 0;
    int32_t mnTag = 0;
};

}  // namespace Quor
