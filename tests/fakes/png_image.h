// Small PNG files made at test time, for the skins the texture host serves: true-colour with
// alpha, the image data stored without compression, checksums as the format asks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestro {

// Colour 0xRRGGBBAA of the pixel at x, y.
using pixelColour = std::function<std::uint32_t(int x, int y)>;

std::string pngImage(int width, int height, const pixelColour& colour);

// A 64x64 skin: the face (8x8 at 8,8) in face, the hat layer (8x8 at 40,8) clear except for its
// top row in hat, everything else in body.
std::string skinImage(std::uint32_t face, std::uint32_t hat, std::uint32_t body = 0x404040ff);

}  // namespace kestro
