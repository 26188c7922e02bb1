// A menu page as spumux and the converter get it: the overlays hold one
// frame per button in one colour on a transparent ground, and names in any
// script are drawn with real glyphs.
#include "platform/menupicture/menu_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <set>
#include <vector>

#include "test_support.h"

namespace {

using tovik::MenuButtonArea;
using tovik::MenuPageDrawing;

MenuPageDrawing PageOfFilms(int films) {
  MenuPageDrawing page;
  page.title = "Holidays";
  for (int i = 0; i < films; ++i) {
    tovik::MenuFilm film;
    film.name = "Film " + std::to_string(i + 1);
    film.thumbnail.nWidth = 64;
    film.thumbnail.nHeight = 48;
    film.thumbnail.pixels.assign(64 * 48 * 4, static_cast<uint8_t>(40 * i));
    page.films.push_back(film);
  }
  page.bPlayAll = true;
  return page;
}

// Groups of touching opaque pixels.
int OpaqueRegions(const QImage& image) {
  const int w = image.width(), h = image.height();
  std::vector<char> seen(static_cast<size_t>(w) * h, 0);
  int regions = 0;
  for (int start = 0; start < w * h; ++start) {
    if (seen[start] || qAlpha(image.pixel(start % w, start / w)) == 0) continue;
    ++regions;
    std::vector<int> stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % w, y = at / w;
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : next) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
        const int i = n[1] * w + n[0];
        if (seen[i] || qAlpha(image.pixel(n[0], n[1])) == 0) continue;
        seen[i] = 1;
        stack.push_back(i);
      }
    }
  }
  return regions;
}

TEST(MenuPicture, OneFramePerButtonInOneColourOnATransparentGround) {
  testsupport::TempDir dir;
  const struct {
    int films;
    bool back, next, wide;
    size_t buttons;
  } cases[] = {{3, false, false, false, 4}, {6, true, true, true, 9}, {1, true, false, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.films);
    MenuPageDrawing page = PageOfFilms(c.films);
    page.bBack = c.back;
    page.bNext = c.next;
    page.nShownWidth = c.wide ? 854 : 640;
    page.nShownHeight = page.nStoredHeight = 480;
    const std::string picture = (dir / "page.png").string(), highlight = (dir / "hl.png").string(),
                      select = (dir / "sel.png").string();
    std::vector<MenuButtonArea> areas;
    ASSERT_TRUE(tovik::DrawMenuPage(page, picture, highlight, select, areas));
    ASSERT_EQ(areas.size(), c.buttons);
    EXPECT_EQ(QImage(QString::fromStdString(picture)).size(), QSize(page.nShownWidth, 480));
    for (const std::string& overlay : {highlight, select}) {
      const QImage image(QString::fromStdString(overlay));
      ASSERT_EQ(image.size(), QSize(720, 480));
      EXPECT_EQ(OpaqueRegions(image), static_cast<int>(c.buttons));
      std::set<QRgb> colours;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
      EXPECT_EQ(colours.size(), 2u);  // the ground and the frames: nothing blended
    }
    for (size_t i = 0; i < areas.size(); ++i) {
      const MenuButtonArea& a = areas[i];
      EXPECT_TRUE(a.x0 % 2 == 0 && a.y0 % 2 == 0 && a.x1 % 2 == 0 && a.y1 % 2 == 0);
      EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= 720 && a.y1 <= 480 && a.x0 < a.x1 && a.y0 < a.y1);
      for (size_t j = 0; j < i; ++j) {
        const MenuButtonArea& b = areas[j];
        EXPECT_TRUE(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) << i << " overlaps " << j;
      }
    }
  }
}

// Two glyphs swapped change the picture only when the glyphs are drawn: a
// font without them draws the same empty box for each.
TEST(MenuPicture, NamesInOtherScriptsAreDrawn) {
  testsupport::TempDir dir;
  for (const auto& [one, other] : {std::pair<std::string, std::string>{"夏天", "天夏"}, {"Лето", "Отел"}}) {
    SCOPED_TRACE(one);
    std::vector<QImage> pictures;
    for (const std::string& name : {one, other}) {
      MenuPageDrawing page = PageOfFilms(1);
      page.films[0].name = name;
      const std::string picture = (dir / "page.png").string();
      std::vector<MenuButtonArea> areas;
      ASSERT_TRUE(tovik::DrawMenuPage(page, picture, (dir / "hl.png").string(), (dir / "sel.png").string(), areas));
      pictures.emplace_back(QString::fromStdString(picture));
    }
    EXPECT_NE(pictures[0], pictures[1]);
  }
}

}  // namespace
