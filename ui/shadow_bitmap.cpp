#include "ui/shadow_bitmap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace ui {
namespace {

// One row of the shape: the columns [left, right) are inside; left >= right is an empty row.
struct RowSpan {
  int left;
  int right;
  bool empty() const { return left >= right; }
};

// An empty row that stays empty through any number of erosions.
constexpr RowSpan kEmptyRow{INT_MAX / 4, INT_MIN / 4};

std::vector<RowSpan> WindowRows(int width, int height, const WindowShape& shape) {
  std::vector<RowSpan> rows(static_cast<std::size_t>(std::max(height, 0)), RowSpan{0, width});
  if (!shape) return rows;
  for (int y = 0; y < height; ++y) {
    int left = 0;
    while (left < width && !shape(left, y)) ++left;
    if (left == width) {
      rows[y] = kEmptyRow;
      continue;
    }
    int right = width - 1;
    while (right > left && !shape(right, y)) --right;
    rows[y] = RowSpan{left, right + 1};
  }
  return rows;
}

// Grows the kernel's pixels into the bitmap centred on (cx, cy), keeping the larger value.
void Stamp(platform::Bitmap& pixels, const std::vector<std::uint32_t>& kernel, int radius, int cx, int cy) {
  const int side = 2 * radius + 1;
  const int y0 = std::max(cy - radius, 0);
  const int y1 = std::min(cy + radius, pixels.height() - 1);
  const int x0 = std::max(cx - radius, 0);
  const int x1 = std::min(cx + radius, pixels.width() - 1);
  for (int y = y0; y <= y1; ++y) {
    const std::uint32_t* k = kernel.data() + static_cast<std::size_t>(y - cy + radius) * side + (x0 - cx + radius);
    std::uint32_t* p = pixels.pixels() + static_cast<std::size_t>(y) * pixels.width() + x0;
    for (int x = x0; x <= x1; ++x, ++k, ++p) *p = std::max(*p, *k);
  }
}

}  // namespace

std::uint32_t ShadowPixel(COLORREF color, std::uint32_t alpha) {
  const std::uint32_t r = platform::GetRValue(color) * alpha / 255;
  const std::uint32_t g = platform::GetGValue(color) * alpha / 255;
  const std::uint32_t b = platform::GetBValue(color) * alpha / 255;
  return (alpha << 24) | (r << 16) | (g << 8) | b;
}

void ShadowMakeBitmap(platform::Bitmap& pixels, int window_width, int window_height, const ShadowStyle& style,
                      const WindowShape& shape) {
  const int size = style.size;
  const int shadow_height = pixels.height();
  const std::vector<RowSpan> window_rows = WindowRows(window_width, window_height, shape);

  // The shape in shadow coordinates, with one empty guard row above and below.
  std::vector<RowSpan> rows(static_cast<std::size_t>(shadow_height) + 2, kEmptyRow);
  for (int y = 0; y < window_height; ++y) {
    const int row = y + size + 1;
    if (row < 1 || row > shadow_height || window_rows[y].empty()) continue;
    rows[row] = RowSpan{window_rows[y].left + size, window_rows[y].right + size};
  }

  // A blur wider than the shadow's reach starts inside the window: shrink the shape first.
  std::vector<RowSpan> eroded(rows.size(), kEmptyRow);
  for (int pass = 0; pass < style.sharpness - size; ++pass) {
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
      eroded[i].left = std::max({rows[i - 1].left, rows[i].left, rows[i + 1].left}) + 1;
      eroded[i].right = std::min({rows[i - 1].right, rows[i].right, rows[i + 1].right}) - 1;
    }
    rows.swap(eroded);
  }

  // The round kernel: solid inside the core, fading linearly over the sharpness.
  const int radius = std::max<int>(style.sharpness, size);
  const int core = std::max<int>(size - style.sharpness, 0);
  const int side = 2 * radius + 1;
  std::vector<std::uint32_t> kernel(static_cast<std::size_t>(side) * side, 0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::sqrt(static_cast<double>((x - radius) * (x - radius) + (y - radius) * (y - radius)));
      std::uint32_t alpha = 0;
      if (d < core) {
        alpha = style.darkness;
      } else if (d <= radius) {
        alpha = static_cast<std::uint32_t>((1 - (d - core) / (style.sharpness + 1)) * style.darkness);
      }
      kernel[static_cast<std::size_t>(y) * side + x] = alpha == 0 ? 0 : ShadowPixel(style.color, alpha);
    }
  }

  // Blur the edges: in every row, the pixels from its left edge up to where the rows above
  // and below cover it, and the same at its right edge. A row next to an empty row is an edge
  // along its whole length.
  for (int y = 0; y < shadow_height; ++y) {
    const RowSpan& above = rows[y];
    const RowSpan& row = rows[y + 1];
    const RowSpan& below = rows[y + 2];
    if (row.empty()) continue;
    int x = row.left;
    const int left_end = std::min(std::max(above.left, below.left) + 1, row.right);
    for (; x < left_end; ++x) Stamp(pixels, kernel, radius, x, y);
    for (x = std::max(x, std::min(above.right, below.right) - 1); x < row.right; ++x)
      Stamp(pixels, kernel, radius, x, y);
  }

  // Fill the inside solid, and clear what lies under the window: only the ring shows.
  const std::uint32_t solid = ShadowPixel(style.color, style.darkness);
  const int width = pixels.width();
  for (int y = 0; y < shadow_height; ++y) {
    std::uint32_t* line = pixels.pixels() + static_cast<std::size_t>(y) * width;
    const RowSpan& row = rows[y + 1];
    if (!row.empty()) {
      for (int x = std::max(row.left, 0); x < std::min(row.right, width); ++x) line[x] = solid;
    }
    const int window_y = y - size + style.y_offset;
    if (window_y < 0 || window_y >= window_height || window_rows[window_y].empty()) continue;
    const int from = std::max(window_rows[window_y].left + size - style.x_offset, 0);
    const int to = std::min(window_rows[window_y].right + size - style.x_offset, width);
    for (int x = from; x < to; ++x) line[x] = 0;
  }
}

}  // namespace ui
