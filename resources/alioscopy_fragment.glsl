// The eight-view mixer: the slanted subpixel interleave of eight views for the
// autostereoscopic screen. Each red, green and blue subpixel of the output shows one view:
// subpixel s = 3 x + c (c = 0 red, 1 green, 2 blue) of image row y belongs to view
// (s + y) mod 8, so the pattern moves one subpixel per row. x and y count image pixels from
// the image's top-left corner (TileOrigin plus the pixel inside the tile), so that tiles
// continue the whole image's pattern. The views lie in Sampler as eight slots of equal
// height stacked upwards, view v in the v-th eighth; each slot holds the whole output.
// Alpha is the mean of the three sampled views' alphas. The engine prefixes the GLSL version
// line.

uniform sampler2D Sampler;
// Output width and height in pixels; the third and fourth values (alpha conventions of the
// caller) are not read here.
uniform vec4 Dims;
// The output's top-left pixel in the image.
uniform vec2 TileOrigin;

varying vec2 vOutputCoordinate;

const float kViews = 8.0;
// Rows of one slot; lookups stay half a row inside their slot, clear of its neighbours.
const float kSlotRows = 600.0;

vec4 SlotSample(float view, vec2 uv) {
    float inSlot = clamp(uv.y, 0.5 / kSlotRows, 1.0 - 0.5 / kSlotRows);
    return texture2D(Sampler, vec2(uv.x, (view + inSlot) / kViews));
}

void main() {
    vec2 size = max(Dims.xy, vec2(1.0));
    // Output rows run from the tile's top row at the bottom of the target, as the views'.
    vec2 pixel = min(floor(vOutputCoordinate * size), size - 1.0);
    vec2 uv = (pixel + 0.5) / size;
    vec2 image = pixel + TileOrigin;
    float first = mod(3.0 * image.x + image.y, kViews);
    vec4 red = SlotSample(first, uv);
    vec4 green = SlotSample(mod(first + 1.0, kViews), uv);
    vec4 blue = SlotSample(mod(first + 2.0, kViews), uv);
    gl_FragColor = vec4(red.r, green.g, blue.b, (red.a + green.a + blue.a) / 3.0);
}
