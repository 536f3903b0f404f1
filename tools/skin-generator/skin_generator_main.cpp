// skin-generator: draws every skin picture of the setup's windows and writes them as PNG files
// named <id>-<name>.png into a folder (normally resources/PNG, which the build embeds).
//
//   skin-generator <output-folder>
//
// Restyling the skin means changing tools/skin-generator/skin_painter.cpp and running this
// again; the pictures are opaque because the windows copy them as they are (SRCCOPY).
#include <cairo.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "tools/skin-generator/skin_painter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: skin-generator <output-folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  mkdir(folder.c_str(), 0755);
  int failures = 0;
  for (const skin::Picture& picture : skin::AllPictures()) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    skin::Paint(picture, cr);
    cairo_destroy(cr);
    const std::string path = folder + "/" + std::to_string(picture.id) + "-" + picture.name + ".png";
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      fprintf(stderr, "skin-generator: cannot write %s\n", path.c_str());
      ++failures;
    }
    cairo_surface_destroy(surface);
  }
  return failures == 0 ? 0 : 1;
}
