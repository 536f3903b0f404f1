// The embedded skin pictures: every picture the windows load is there, at the size they draw it,
// opaque (the windows copy pictures as they are), and the product picture's looks differ as the
// setup window needs them to.
#include <gtest/gtest.h>

#include "platform/draw_context.h"
#include "ui/skin_resources.h"

namespace ui {
namespace {

struct PictureSize {
  int id, width, height;
};

const PictureSize kPictures[] = {
    {kBmpProductOnWhite, 311, 311},
    {kBmpProductFinished, 311, 311},
    {kBmpLogoOnWhite, 197, 44},
    {kBmpLogoOnColor, 197, 44},
    {kBmpCloseNormal, 17, 21},
    {kBmpClosePressed, 17, 21},
    {kBmpCloseHover, 17, 21},
    {kBmpMinimizeNormal, 17, 21},
    {kBmpMinimizePressed, 17, 21},
    {kBmpMinimizeHover, 17, 21},
    {kBmpCloseOnColor, 17, 21},
    {kBmpMinimizeOnColor, 17, 21},
    {kBmpMinimizeOnColorPressed, 17, 21},
    {kBmpMinimizeOnColorHover, 17, 21},
    {kBmpBar, 602, 10},
    {kBmpBarTrack, 602, 10},
    {kBmpCheckEmpty, 14, 14},
    {kBmpCheckEmptyHover, 14, 14},
    {kBmpCheckChecked, 14, 14},
    {kBmpCheckCheckedHover, 14, 14},
    {kBmpChevronDownLight, 14, 8},
    {kBmpChevronDownDark, 14, 8},
    {kBmpChevronUpLight, 14, 8},
    {kBmpChevronUpDark, 14, 8},
    {kBmpFolderPressed, 29, 26},
    {kBmpFolderHover, 29, 26},
    {kBmpFolderNormal, 29, 26},
    {kBmpProductFaded, 311, 311},
    {kBmpProductDone, 311, 311},
    {kBmpDot, 9, 9},
    {kBmpColorBackground, 622, 405},
    {kBmpAltLogoOnWhite, 197, 44},
    {kBmpAltLogoOnColor, 197, 44},
    {kBmpProduct, 311, 311},
    {kBmpWhiteBackground, 622, 405},
    {kBmpBoxButtonHover, 100, 32},
    {kBmpBoxWarning, 30, 30},
    {kBmpBoxButtonNormal, 100, 32},
    {kBmpBoxButtonPressed, 100, 32},
    {kBmpBoxCloseHover, 17, 21},
    {kBmpBoxCloseNormal, 17, 21},
    {kBmpBoxClosePressed, 17, 21},
    {kBmpBoxQuestion, 52, 52},
    {kBmpUninstallButtonDisabled, 100, 32},
    {kBmpUninstallButtonPressed, 100, 32},
    {kBmpUninstallButtonHover, 100, 32},
    {kBmpUninstallButtonNormal, 100, 32},
};

TEST(SkinPictures, EveryPictureIsThereOpaqueAtItsSize) {
  for (const PictureSize& p : kPictures) {
    auto picture = platform::LoadBitmapResource(p.id);
    ASSERT_NE(picture, nullptr) << p.id;
    EXPECT_EQ(picture->width(), p.width) << p.id;
    EXPECT_EQ(picture->height(), p.height) << p.id;
    std::size_t transparent = 0;
    for (std::size_t i = 0; i < picture->pixel_count(); ++i) transparent += (picture->pixels()[i] >> 24) != 0xFF;
    EXPECT_EQ(transparent, 0u) << p.id;
  }
}

std::size_t DifferentPixels(const platform::Bitmap& a, const platform::Bitmap& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.pixel_count(); ++i) n += a.pixels()[i] != b.pixels()[i];
  return n;
}

double MeanBrightness(const platform::Bitmap& bitmap) {
  double sum = 0;
  for (std::size_t i = 0; i < bitmap.pixel_count(); ++i) {
    const std::uint32_t p = bitmap.pixels()[i];
    sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
  }
  return sum / (3.0 * bitmap.pixel_count());
}

TEST(SkinPictures, TheProductPictureLooks) {
  auto pending = platform::LoadBitmapResource(kBmpProduct);
  auto done = platform::LoadBitmapResource(kBmpProductDone);
  auto on_white = platform::LoadBitmapResource(kBmpProductOnWhite);
  auto faded = platform::LoadBitmapResource(kBmpProductFaded);
  // The clock wipe from 190 to 183 must show: most of the emblem differs.
  EXPECT_GT(DifferentPixels(*pending, *done), pending->pixel_count() / 4);
  // 182 is a faded look: clearly lighter than the coloured emblem.
  EXPECT_GT(MeanBrightness(*faded), MeanBrightness(*on_white) + 30);
  // 132 sits on white: its corners and border are white (the animation draws its other pixels).
  for (auto [x, y] : {std::pair{0, 0}, {310, 0}, {0, 310}, {310, 310}, {155, 2}}) {
    EXPECT_EQ(on_white->Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
  }
  EXPECT_NE(on_white->Pixel(155, 155), 0xFFFFFFFFu);
  // The finished picture sits on the flat #7E2342 of its frame.
  EXPECT_EQ(platform::LoadBitmapResource(kBmpProductFinished)->Pixel(0, 0), 0xFF7E2342u);
}

TEST(SkinPictures, PicturesOnTheColouredBackgroundMatchItWhereTheyAreDrawn) {
  auto background = platform::LoadBitmapResource(kBmpColorBackground);
  auto logo = platform::LoadBitmapResource(kBmpLogoOnColor);
  auto close = platform::LoadBitmapResource(kBmpCloseOnColor);
  EXPECT_EQ(logo->Pixel(196, 0), background->Pixel(196, 0));
  EXPECT_EQ(close->Pixel(0, 20), background->Pixel(622 - 22, 20));
}

}  // namespace
}  // namespace ui
