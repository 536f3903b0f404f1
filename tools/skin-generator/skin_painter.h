// The skin's look: palette and the drawing of each picture of the setup's windows, in one
// style (flat indigo surfaces, soft wine background, a quill emblem, thin line icons).
// Used by the skin generator only; draws with cairo into image surfaces the caller owns.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace skin {

struct Picture {
  int id;
  std::string name;
  int width;
  int height;
};

// Every picture the windows load, with its size.
std::vector<Picture> AllPictures();

// Draws picture into cr (a surface of the picture's size, cleared to transparent).
void Paint(const Picture& picture, cairo_t* cr);

}  // namespace skin
