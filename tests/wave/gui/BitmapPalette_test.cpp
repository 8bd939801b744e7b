/*
 * Checks LoadBitmapWithPalette on BMP files written to the fixture's temporary directory. An
 * indexed image must bring its own colour table, and a true-colour one gets HalftonePalette. A
 * return of 1 means both outputs were filled; 0 means neither was touched.
 */
#include "wave/gui/BitmapPalette.h"

#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace {

class BitmapPaletteTest : public vxtest::VxTest {};

TEST_F(BitmapPaletteTest, IndexedBitmapsBringTheirColourTable) {
  QImage indexed(5, 3, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(1, 2, 3)});
  indexed.fill(2);
  const QString path = QString::fromStdString((m_temp / "logo.bmp").string());
  ASSERT_TRUE(indexed.save(path, "BMP"));
  QImage bitmap;
  std::vector<QRgb> palette;
  ASSERT_EQ(LoadBitmapWithPalette(path, &bitmap, &palette), 1);
  EXPECT_EQ(bitmap.size(), QSize(5, 3));
  // Three colours were set, but a BMP may store a longer table; 256 is the most an 8-bit index can
  // address.
  ASSERT_GE(palette.size(), 3u);
  ASSERT_LE(palette.size(), 256u);
  EXPECT_EQ(palette[0], qRgb(255, 0, 0));
  EXPECT_EQ(palette[1], qRgb(0, 128, 0));
  EXPECT_EQ(palette[2], qRgb(1, 2, 3));
  EXPECT_EQ(bitmap.pixel(4, 2), qRgb(1, 2, 3));
}

TEST_F(BitmapPaletteTest, TrueColourBitmapsGetTheHalftoneTableAndMissingOnesNothing) {
  QImage rgb(4, 4, QImage::Format_RGB32);
  rgb.fill(qRgb(10, 20, 30));
  const QString path = QString::fromStdString((m_temp / "skin.bmp").string());
  ASSERT_TRUE(rgb.save(path, "BMP"));
  QImage bitmap;
  std::vector<QRgb> palette;
  ASSERT_EQ(LoadBitmapWithPalette(path, &bitmap, &palette), 1);
  EXPECT_EQ(palette, HalftonePalette());
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_EQ(palette.front(), qRgb(0, 0, 0));
  EXPECT_EQ(palette[215], qRgb(255, 255, 255));

  // Both outputs start with recognisable contents, a 2 x 2 image and one entry, so a failed load
  // that cleared either would show.
  QImage untouched(2, 2, QImage::Format_RGB32);
  std::vector<QRgb> kept{qRgb(9, 9, 9)};
  EXPECT_EQ(LoadBitmapWithPalette(QString::fromStdString((m_temp / "missing.bmp").string()), &untouched, &kept), 0);
  EXPECT_EQ(untouched.size(), QSize(2, 2));
  EXPECT_EQ(kept.size(), 1u);
}

}  // namespace
