// The image object: surfaces with padded rows, flipping, block reuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/dib.h"

namespace {

// A top-first 32-bit surface whose pitch leaves padding filled with 0xEE.
std::vector<uint8_t> PaddedSurface(int width, int height, int pitch) {
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 4; ++x) pixels[y * pitch + x] = static_cast<uint8_t>(y * 16 + x);
  return pixels;
}

}  // namespace

TEST(FullDib, LoadFromSurfaceTurnsTopFirstRowsIntoBottomUpWithoutPadding) {
  const int width = 3, height = 4, pitch = 20;
  const auto pixels = PaddedSurface(width, height, pitch);
  TFullDib image;
  ASSERT_TRUE(image.LoadFromSurface({width, height, pitch, pixels.data()}));
  ASSERT_EQ(image.Stride(), 12);
  const _DIB_HEADER* header = image.Header();
  EXPECT_EQ(header->biSize, 40u);
  EXPECT_EQ(header->biWidth, 3);
  EXPECT_EQ(header->biHeight, 4);
  EXPECT_EQ(header->biBitCount, 32);
  EXPECT_EQ(header->biSizeImage, 48u);
  for (int i = 0; i < height; ++i)
    EXPECT_EQ(std::memcmp(image.Bits() + i * 12, pixels.data() + (height - 1 - i) * pitch, 12), 0) << i;
  for (int i = 0; i < 48; ++i) EXPECT_NE(image.Bits()[i], 0xEE);
}

TEST(FullDib, FlipTwiceRestoresTheImage) {
  const auto pixels = PaddedSurface(5, 3, 20);
  TFullDib image;
  ASSERT_TRUE(image.LoadFromSurface({5, 3, 20, pixels.data()}));
  const std::vector<uint8_t> original(image.Bits(), image.Bits() + 60);
  ASSERT_TRUE(image.FlipVertical());
  EXPECT_EQ(std::memcmp(image.Bits(), original.data() + 40, 20), 0);
  ASSERT_TRUE(image.FlipVertical());
  EXPECT_EQ(std::vector<uint8_t>(image.Bits(), image.Bits() + 60), original);
}

TEST(FullDib, AllocateReusesABlockOfTheSameSize) {
  TFullDib image;
  ASSERT_TRUE(image.Allocate(8, 2));
  uint8_t* bits = image.Bits();
  bits[5] = 42;
  ASSERT_TRUE(image.Allocate(8, 2));
  EXPECT_EQ(image.Bits(), bits);
  EXPECT_EQ(image.Bits()[5], 42);
  ASSERT_TRUE(image.Allocate(4, 2));
  EXPECT_EQ(image.Bits()[5], 0);  // a new zero-filled block
}

TEST(FullDib, FailureKeepsTheImageAndSaysWhy) {
  TFullDib image;
  ASSERT_TRUE(image.Allocate(2, 2));
  image.Bits()[0] = 7;
  EXPECT_FALSE(image.Allocate(-1, 2));
  EXPECT_STREQ(image.ErrorText(), "Insufficient memory to load image");
  EXPECT_EQ(image.Width(), 2);
  EXPECT_EQ(image.Bits()[0], 7);
  EXPECT_FALSE(image.LoadFromSurface({2, 2, 4, nullptr}));  // pitch below width * 4
}
