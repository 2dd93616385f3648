// The program's icon: a frame of the animation cut to its largest centred
// square and resampled by area, each icon pixel the average of the frame
// area it covers, so that small sizes keep the colours of the bands instead
// of picking single pixels. The build makes the icon theme's files with it
// (packaging/make_icon.cpp), and the window shows the same picture as its
// own icon.
#pragma once

#include <cstdint>
#include <vector>

namespace picture {

// The frame the icon is made of, counted from 1 as kestra1-capture counts
// them: the blue core inside the green and orange rings.
constexpr int icon_frame = 50;

// rgb holds width x height pixels of three bytes, row by row; the icon is
// size x size pixels of three bytes, rounded from the averages.
std::vector<std::uint8_t> centred_square_icon(const std::uint8_t* rgb, int width, int height,
                                              int size);

}  // namespace picture
