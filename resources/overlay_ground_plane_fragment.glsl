// The fragment stage of the overlay's ground plane: grid lines on the whole cells, the two
// axes through cell 0 with ticks, the print plate and a fade of the grid where its cells
// shrink on screen. Widths are in pixels, measured with the screen derivatives of the cell
// coordinates so that a line keeps its width at every distance. The engine prefixes the
// GLSL version line.

uniform vec4 groundPlaneColorOpacity;              // grid lines near the eye
uniform vec4 groundPlaneDistanceFadeColorOpacity;  // the plane's fill, and lines far off
uniform vec2 groundPlaneLineThickness;             // grid line, axis (pixels)
uniform vec3 groundPlaneUColor;                    // the axis along u (v = 0)
uniform vec3 groundPlaneVColor;                    // the axis along v (u = 0)
uniform vec2 tickEveryUV;                          // tick spacing along the axes, in cells
uniform vec4 printPlateSizeUV;  // plate width and depth in cells, no-plate flag, opacity
uniform vec3 printPlateColor;

varying vec2 vGridCell;

// How much of a line of width pixels centred on distance 0 covers this pixel, with a
// one-pixel ramp at its edges.
float Coverage(float distancePixels, float widthPixels) {
    return clamp(0.5 * widthPixels + 0.5 - distancePixels, 0.0, 1.0);
}

void main() {
    vec2 cellsPerPixel = max(fwidth(vGridCell), vec2(1e-6));
    vec2 toLine = abs(fract(vGridCell + 0.5) - 0.5) / cellsPerPixel;
    vec2 toAxis = abs(vGridCell) / cellsPerPixel;

    // Lines closer than four pixels fade into the fill.
    float density = max(cellsPerPixel.x, cellsPerPixel.y);
    float fade = clamp((density - 0.1) / 0.15, 0.0, 1.0);

    vec4 colour = groundPlaneDistanceFadeColorOpacity;
    if (printPlateSizeUV.z < 0.5 && all(lessThanEqual(abs(vGridCell), 0.5 * printPlateSizeUV.xy)))
        colour = vec4(printPlateColor, max(colour.a, 0.5));

    float grid = max(Coverage(toLine.x, groundPlaneLineThickness.x),
                     Coverage(toLine.y, groundPlaneLineThickness.x)) * (1.0 - fade);
    vec4 lineColour = mix(groundPlaneColorOpacity, groundPlaneDistanceFadeColorOpacity, fade);
    colour = mix(colour, lineColour, grid);

    // Ticks: short marks across each axis every tickEveryUV cells, shown only where they
    // stand at least eight pixels apart.
    vec2 tickPixels = tickEveryUV / cellsPerPixel;
    vec2 tickShown = clamp((tickPixels - 8.0) / 4.0, 0.0, 1.0);
    vec2 toTick = abs(fract(vGridCell / tickEveryUV + 0.5) - 0.5) * tickPixels;
    float tickU = Coverage(toTick.x, 1.0) * tickShown.x *
                  step(toAxis.y, 2.0 * groundPlaneLineThickness.y);
    float tickV = Coverage(toTick.y, 1.0) * tickShown.y *
                  step(toAxis.x, 2.0 * groundPlaneLineThickness.y);

    float axisU = max(Coverage(toAxis.y, groundPlaneLineThickness.y), tickU);
    float axisV = max(Coverage(toAxis.x, groundPlaneLineThickness.y), tickV);
    colour = mix(colour, vec4(groundPlaneUColor, 1.0), axisU);
    colour = mix(colour, vec4(groundPlaneVColor, 1.0), axisV);

    gl_FragColor = vec4(colour.rgb, colour.a * printPlateSizeUV.w);
}
