#include "core/disc_menu.h"

#include <algorithm>
#include <memory>

#include "base/frame_layout.h"
#include "media/open_video_source.h"
#include "platform/menupicture/menu_picture.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

// The picture a tenth into the title's first file; empty when it cannot be read.
MenuThumbnail ThumbnailOf(const DiscTitle& title) {
  MenuThumbnail thumbnail;
  if (title.files.empty()) return thumbnail;
  const std::unique_ptr<TOrvoVideoObject> source(OpenPreparedVideoSource(title.files[0].c_str()));
  if (!source || source->nFrameCount <= 0) return thumbnail;
  _bufferPtr<char> frame;
  int32_t stride = 0;
  if (!source->GetFrame(static_cast<uint32_t>(source->nFrameCount / 10), frame, stride) ||
      stride != FrameStride(source->nWidth))
    return thumbnail;
  thumbnail.nWidth = source->nWidth;
  thumbnail.nHeight = source->nHeight;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&frame[0]);
  thumbnail.pixels.assign(bytes, bytes + FrameBytes(source->nWidth, source->nHeight));
  return thumbnail;
}

}  // namespace

int MenuPageCount(size_t films) {
  return std::max<int>(1, static_cast<int>((films + kMenuFilmsPerPage - 1) / kMenuFilmsPerPage));
}

bool MakeDiscMenu(const _VID_ENC_SETTINGS& settings, const std::vector<DiscTitle>& titles, const std::string& title,
                  const std::string& folder, const EncodeMenuPage& encode, std::vector<DiscMenuPage>& pages) {
  pages.clear();
  const bool wide = settings.nAspectCode == 3;
  const int pageCount = MenuPageCount(titles.size());
  for (int p = 0; p < pageCount; ++p) {
    MenuPageDrawing drawing;
    drawing.title = title;
    const size_t first = static_cast<size_t>(p) * kMenuFilmsPerPage;
    const size_t end = std::min(titles.size(), first + kMenuFilmsPerPage);
    for (size_t t = first; t < end; ++t) drawing.films.push_back({titles[t].name, ThumbnailOf(titles[t])});
    drawing.bPlayAll = true;
    drawing.bBack = p > 0;
    drawing.bNext = p + 1 < pageCount;
    drawing.nStoredWidth = settings.nWidth;
    drawing.nStoredHeight = settings.nHeight;
    drawing.nShownHeight = settings.nHeight;
    drawing.nShownWidth = (settings.nHeight * (wide ? 16 : 4) / (wide ? 9 : 3) + 1) / 2 * 2;

    DiscMenuPage page;
    const std::string picture = folder + FormatMessage("/page%02d.png", p + 1);
    page.highlight = folder + FormatMessage("/page%02d_highlight.png", p + 1);
    page.select = folder + FormatMessage("/page%02d_select.png", p + 1);
    std::vector<MenuButtonArea> areas;
    if (!DrawMenuPage(drawing, picture, page.highlight, page.select, areas)) {
      ShowError(FormatMessage("Cannot draw the menu: %s could not be written.", picture.c_str()));
      return false;
    }
    // The buttons in the order the drawing lists them.
    std::vector<DiscMenuButton> buttons;
    for (size_t t = first; t < end; ++t) buttons.push_back({0, 0, 0, 0, DiscMenuAction::PlayTitle, static_cast<int>(t) + 1});
    buttons.push_back({0, 0, 0, 0, DiscMenuAction::PlayAll, 0});
    if (drawing.bBack) buttons.push_back({0, 0, 0, 0, DiscMenuAction::PreviousPage, 0});
    if (drawing.bNext) buttons.push_back({0, 0, 0, 0, DiscMenuAction::NextPage, 0});
    for (size_t b = 0; b < buttons.size() && b < areas.size(); ++b) {
      buttons[b].x0 = areas[b].x0;
      buttons[b].y0 = areas[b].y0;
      buttons[b].x1 = areas[b].x1;
      buttons[b].y1 = areas[b].y1;
    }
    page.buttons = buttons;
    page.mpegFile = encode(p + 1, picture);
    if (page.mpegFile.empty()) return false;
    pages.push_back(page);
  }
  return true;
}

}  // namespace tovik
