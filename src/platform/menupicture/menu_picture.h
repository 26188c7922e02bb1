#pragma once
// A DVD menu page drawn with Qt, without a display: the picture behind the
// menu (the disc's title, a thumbnail and name per film, the page buttons)
// and the two button overlays spumux turns into the menu's highlights.
#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

// A picture in the frame layout: blue, green, red, 0 per pixel, rows bottom-up.
struct MenuThumbnail {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  std::vector<uint8_t> pixels;
};

struct MenuFilm {
  std::string name;  // UTF-8
  MenuThumbnail thumbnail;  // empty: a plain frame is drawn
};

struct MenuPageDrawing {
  std::string title;  // UTF-8; empty: none
  std::vector<MenuFilm> films;  // at most kMenuFilmsPerPage
  bool bPlayAll = false;
  bool bBack = false;
  bool bNext = false;
  // The page as it is shown (square pixels: 768x576 for PAL 4:3, 1024x576 for
  // PAL 16:9 ...) and as the stream stores it (720x576 ...).
  int32_t nShownWidth = 768;
  int32_t nShownHeight = 576;
  int32_t nStoredWidth = 720;
  int32_t nStoredHeight = 576;
};

constexpr int kMenuFilmsPerPage = 6;

// A button in stored pixels, edges even as the DVD's interlaced overlay wants.
struct MenuButtonArea {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Draws the page: `picture` at the shown size (the converter scales it to the
// stored one), `highlight` and `select` at the stored size with a frame around
// each button on a transparent ground (two colours, no blending, as spumux
// needs). `areas` lists the buttons: the films, then "Play all", "Back",
// "Next" as far as the page has them. False when a file cannot be written.
bool DrawMenuPage(const MenuPageDrawing& page, const std::string& picture, const std::string& highlight,
                  const std::string& select, std::vector<MenuButtonArea>& areas);

}  // namespace tovik
